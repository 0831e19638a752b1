#pragma once
// A small, empty document window for a note about a scan's source. Its
// constructor keeps neither value it is given and does not show the window.

#include <cstdint>

#include "framework/text.h"
#include "framework/window.h"

class NotePad_Window : public fw::Window {
 public:
  void Layout() override;
  void AddMenuHandlers() override {}
  void Constructor(std::int32_t number, const fw::Text& note);
};
