/*
 * Holds the menu tree as plain objects and mirrors it into a Qt menu bar per window. Edits bump
 * version counters up to the root, and SyncMenuBar rebuilds a window's bar when the root's number
 * differs from the one it stored. Texts and enabled states are read again each time a menu opens,
 * so state that changes without a version bump still shows correctly. Choosing an action leads
 * back to the model item, which sends its name on as a command.
 */
#include "framework/menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "framework/application.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "framework/window.h"
#include "framework/window_widgets.h"

namespace fw {

namespace {
unsigned globalVersion = 0;

// "Cmd+O" -> the key (upper case letter or the character) and shift.
bool ParseShortcut(const std::string& s, int& key, bool& shift) {
  // On false, key may be unset, so callers must test the result first.
  if (s.empty()) return false;
  std::string rest = s;
  shift = false;
  for (;;) {
    auto plus = rest.find('+');
    // A plus sign in last place is the key itself: "Cmd++" leaves "+", while "Cmd+Shift+O" drops
    // two prefixes, sets shift and leaves "O".
    if (plus == std::string::npos || plus + 1 >= rest.size()) break;
    std::string mod = rest.substr(0, plus);
    if (Equals(mod, "Shift")) shift = true;
    rest = rest.substr(plus + 1);
  }
  // Just one-character keys count; "F5" is rejected.
  if (rest.size() != 1) return false;
  char c = rest[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  key = static_cast<unsigned char>(c);  // Qt's codes for Latin-1 keys are the characters
  return true;
}

std::string DisplayShortcut(const std::string& s) {
  int key;
  bool shift;
  if (!ParseShortcut(s, key, shift)) return {};
  return std::string("Ctrl+") + (shift ? "Shift+" : "") + static_cast<char>(key);
}

}  // namespace

MenuItem::MenuItem(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}
MenuItem::~MenuItem() = default;

void MenuItem::Touch() {
  ++globalVersion;
  // Walking up to the root lets a window notice a change at any depth by comparing one number.
  for (MenuItem* p = this; p; p = p->parent_) ++p->version_;
}

unsigned MenuItem::Version() const {
  return version_;
}

void MenuItem::Text(const std::string& t) {
  text_ = t;
  Touch();
}

void MenuItem::KeyboardShortcut(const std::string& s) {
  shortcut_ = s;
  Touch();
}

bool MenuItem::Enabled() const {
  if (IsSeparator()) return false;
  // No endless recursion with MenuCommandEnabled: it calls back here just for items without
  // AutoEnable, which skip this line.
  if (autoEnable_) return MenuCommandEnabled(*this);
  return enabled_;
}

void MenuItem::Append(std::shared_ptr<MenuItem> item) {
  if (!item) throw NilObjectException("menu item is nil");
  // The parent link is a plain pointer, as children are owned downwards through shared_ptr; an
  // owning link back would form a cycle that never frees.
  item->parent_ = this;
  children_.push_back(std::move(item));
  Touch();
}

std::shared_ptr<MenuItem> MenuItem::Item(int i) const {
  if (i < 0 || i >= Count()) throw OutOfBoundsException("menu item index out of bounds");
  return children_[i];
}

std::shared_ptr<MenuItem> MenuItem::Child(const std::string& name) const {
  for (auto& c : children_) {
    // Depth first: an item is tested before its own children, and its subtree before its next
    // sibling.
    if (Equals(c->Name(), name)) return c;
    if (auto found = c->Child(name)) return found;
  }
  return nullptr;
}

bool MenuItem::Choose() {
  // Checked at the moment of choosing, since the front window, and with it the answer, may have
  // changed since the menu was drawn.
  if (!Enabled()) return false;
  return DoMenuCommand(name_);
}

std::shared_ptr<MenuItem> MenuBar::FindShortcut(int qtKey, bool shift) const {
  std::function<std::shared_ptr<MenuItem>(const MenuItem&)> walk =
      [&](const MenuItem& m) -> std::shared_ptr<MenuItem> {
    for (auto& c : m.Children()) {
      int key;
      bool sh;
      if (ParseShortcut(c->KeyboardShortcut(), key, sh)) {
        // "?" and the like come with shift held; compare the key alone then.
        bool letter = key >= 'A' && key <= 'Z';
        // For "Cmd+O", shift must be up; for "Cmd+?", it is ignored, because typing the character
        // may itself need shift.
        if (key == qtKey && (!letter || sh == shift)) return c;
      }
      if (auto f = walk(*c)) return f;
    }
    return nullptr;
  };
  return walk(*this);
}

bool MenuCommandEnabled(const MenuItem& item) {
  if (item.IsSeparator()) return false;
  if (!item.AutoEnable()) return item.Enabled();
  if (item.ItemKind() == MenuItem::Kind::Quit) return true;
  if (!item.Children().empty()) return true;  // a menu title
  // The front window is asked before the application; either one having a handler is enough.
  if (auto front = FrontWindow(); front && front->HasMenuHandler(item.Name())) return true;
  if (auto* app = App(); app && app->HasMenuHandler(item.Name())) return true;
  return false;
}

namespace detail {

static void FillMenu(QMenu* menu, const std::shared_ptr<MenuItem>& model) {
  for (auto& c : model->Children()) {
    if (c->IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    if (!c->Children().empty()) {
      auto* sub = menu->addMenu(QString::fromStdString(c->Text()));
      FillMenu(sub, c);
      continue;
    }
    QString text = QString::fromStdString(c->Text());
    auto sc = DisplayShortcut(c->KeyboardShortcut());
    // Qt shows text after a tab in the shortcut column. It is display only and registers no key
    // with Qt.
    if (!sc.empty()) text += "\t" + QString::fromStdString(sc);
    auto* a = menu->addAction(text);
    // The action must not keep the item alive; once the item is gone, a click does nothing.
    std::weak_ptr<MenuItem> weak = c;
    QObject::connect(a, &QAction::triggered, [weak] {
      if (auto item = weak.lock()) item->Choose();
    });
    // The name is how the refresh below finds the item again. Separators and submenu titles carry
    // none and are skipped there.
    a->setData(QString::fromStdString(c->Name()));
  }
  // Passing menu as context ends the connection when the menu is destroyed. Submenus get their own
  // refresh through the recursive call.
  QObject::connect(menu, &QMenu::aboutToShow, menu,
                   [menu, weakModel = std::weak_ptr<MenuItem>(model)] {
                     auto m = weakModel.lock();
                     if (!m) return;
                     for (QAction* a : menu->actions()) {
                       auto name = a->data().toString().toStdString();
                       if (name.empty()) continue;
                       if (auto item = m->Child(name)) {
                         QString text = QString::fromStdString(item->Text());
                         auto sc = DisplayShortcut(item->KeyboardShortcut());
                         if (!sc.empty()) text += "\t" + QString::fromStdString(sc);
                         a->setText(text);
                         a->setEnabled(item->Enabled());
                       }
                     }
                   });
}

void SyncMenuBar(WindowWidget& w, Window& window) {
  auto model = window.MenuBar();
  if (!model || !window.MenuBarVisible()) {
    if (w.menuBar) {
      delete w.menuBar.data();
      w.menuBar = nullptr;
      w.LayoutChildren();
    }
    return;
  }
  // Rebuilding destroys the menus, so an unchanged bar is kept.
  if (w.menuBar && w.menuVersion == model->Version()) return;
  if (w.menuBar) delete w.menuBar.data();
  auto* bar = new QMenuBar(&w);
  for (auto& menu : model->Children()) {
    auto* m = bar->addMenu(QString::fromStdString(menu->Text()));
    FillMenu(m, menu);
  }
  w.menuBar = bar;
  w.menuVersion = model->Version();
  bar->show();
  w.LayoutChildren();
}

}  // namespace detail

}  // namespace fw
