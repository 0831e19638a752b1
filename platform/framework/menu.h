#pragma once
// Menus: one shared menu bar for the application and every window.
//
// Items are found by name anywhere in the tree (null when absent). An item
// with AutoEnable is enabled while the front window or the application has a
// menu handler of its name (the quit item always). Choosing an item routes
// the command by name: the front window's handler, then the application's,
// then the default (the quit item quits).
//
// Shortcuts are written "Cmd+O"; Cmd is the Control key here.

#include <memory>
#include <string>
#include <vector>

namespace fw {

class MenuItem : public std::enable_shared_from_this<MenuItem> {
 public:
  enum class Kind { Item, Quit, Application };

  explicit MenuItem(std::string name = {}, Kind kind = Kind::Item);
  virtual ~MenuItem();

  const std::string& Name() const { return name_; }
  void Name(const std::string& n) { name_ = n; }
  Kind ItemKind() const { return kind_; }
  const std::string& Text() const { return text_; }
  void Text(const std::string& t);
  const std::string& KeyboardShortcut() const { return shortcut_; }
  void KeyboardShortcut(const std::string& s);
  bool AutoEnable() const { return autoEnable_; }
  void AutoEnable(bool v) { autoEnable_ = v; }
  bool Enabled() const;
  void Enabled(bool v) { enabled_ = v; }
  bool IsSeparator() const { return text_ == "-"; }

  void Append(std::shared_ptr<MenuItem> item);
  int Count() const { return static_cast<int>(children_.size()); }
  // Child i (0-based); OutOfBoundsException outside 0..Count()-1.
  std::shared_ptr<MenuItem> Item(int i) const;
  // The first item of that name in this item's subtree (itself excluded).
  std::shared_ptr<MenuItem> Child(const std::string& name) const;
  MenuItem* Parent() const { return parent_; }
  const std::vector<std::shared_ptr<MenuItem>>& Children() const { return children_; }

  // Chooses the item as the user would (routing above); false when it is
  // disabled or nothing handled it.
  bool Choose();

  // Structure version: changes whenever the tree below changes.
  unsigned Version() const;

 private:
  void Touch();

  std::string name_;
  Kind kind_;
  std::string text_;
  std::string shortcut_;
  bool autoEnable_ = true;
  bool enabled_ = true;
  MenuItem* parent_ = nullptr;
  std::vector<std::shared_ptr<MenuItem>> children_;
  unsigned version_ = 0;
};

// The bar: the root of the tree; its children are the menus.
class MenuBar : public MenuItem {
 public:
  MenuBar() : MenuItem("MenuBar") {}
  // Item by name anywhere in the tree, or null.
  std::shared_ptr<MenuItem> FindItem(const std::string& name) const { return Child(name); }
  // The item whose shortcut matches a key chord (Qt key code, shift held),
  // or null.
  std::shared_ptr<MenuItem> FindShortcut(int qtKey, bool shift) const;
};

// Whether the command of that name is currently available (AutoEnable rule).
bool MenuCommandEnabled(const MenuItem& item);

}  // namespace fw
