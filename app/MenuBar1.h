#pragma once
// The application's one menu bar: File, Edit and Help. Its single shared
// instance is the menu bar of the application object and of every window
// that shows one, so a new caption shows everywhere at once. Items are
// identified by name; handlers are registered under those names.

#include <memory>

#include "framework/menu.h"

class MenuBar1 : public fw::MenuBar {
 public:
  // Builds the three menus, in order.
  MenuBar1();

  void Untitled1();  // File
  void Untitled2();  // Edit
  void Untitled3();  // Help
};

// The shared instance, built on first use.
std::shared_ptr<class MenuBar1> MenuBar1();
// Drops the shared instance (process end).
void MenuBar1_Release();
