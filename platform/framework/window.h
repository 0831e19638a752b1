#pragma once
// A top-level window laid out by coordinates.
//
// Construction order, as application windows follow it:
//   auto w = fw::New<MyWindow>(args...);
// 1. the C++ constructor: properties take their defaults;
// 2. Layout(): title, menu bar, size, frame, placement ...;
// 3. CreateControls(): each control in table order with Add<T>(name[, index]),
//    then its help tag, caption/text/value, settings and handlers;
// 4. AddMenuHandlers(): AddMenuHandler(name, handler) calls;
// 5. Constructor(args...) when the class has one: its body sees usable
//    controls and calls CompleteConstruction() somewhere in it; a class
//    without a Constructor is completed automatically;
// 6. CompleteConstruction() raises each control's Event_Open in creation
//    order, then the window's Event_Open, and shows the window when Visible.
// A Constructor that returns without completing leaves no window: its
// controls raise NilObjectException on access and its timers never fire.
//
// fw::Instance<T>() is the implicit single instance: the open window of
// class T, or a new one. A closed window is forgotten.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/color.h"
#include "framework/errors.h"

class QWidget;

namespace fw {

class Control;
class Graphics;
class MenuBar;

// Where a window appears when it is first shown. Every window is then kept
// inside the usable area of its screen, title bar included.
enum class Placement {
  Default = 0,              // its Left/Top; a dialog frame: centred over its parent
  ParentWindow = 1,         // offset from the front window
  MainScreen = 2,           // centred on the main screen
  ParentWindowCentred = 3,  // centred over its parent (owner or front window)
  FrontmostCentred = 4,     // centred over the frontmost window
};

// Frame kinds, numbered as layouts give them.
enum class Frame {
  Document = 0,
  MovableModal = 1,
  ModalDialog = 2,
  Floating = 3,
  PlainBox = 4,
  ShadowedBox = 5,
  Rounded = 6,
  GlobalFloating = 7,
  Sheet = 8,
  TexturedDocument = 9,
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  enum class State { Building, Open, Closed, Abandoned };

  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // ---- build steps (called by fw::New) ----
  virtual void Layout() {}
  virtual void CreateControls() {}
  virtual void AddMenuHandlers() {}
  // Raises the Open events and shows the window (see above). Only the first
  // call does anything.
  void CompleteConstruction();
  // After the constructor returned: a window still building is abandoned.
  void EndConstructor();

  State GetState() const { return state_; }
  bool IsOpen() const { return state_ == State::Open; }

  // ---- properties ----
  const std::string& Title() const { return title_; }
  void Title(const std::string& t);
  int Left() const;
  int Top() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Left(int v);
  void Top(int v);
  void Width(int v);
  void Height(int v);
  void SetSize(int width, int height);
  void MinWidth(int v) {
    minW_ = v;
    ApplySizeLimits();
  }
  void MinHeight(int v) {
    minH_ = v;
    ApplySizeLimits();
  }
  void MaxWidth(int v) {
    maxW_ = v;
    ApplySizeLimits();
  }
  void MaxHeight(int v) {
    maxH_ = v;
    ApplySizeLimits();
  }
  int MinWidth() const { return minW_; }
  int MinHeight() const { return minH_; }
  fw::Placement Placement() const { return placement_; }
  void Placement(fw::Placement p) { placement_ = p; }
  fw::Frame Frame() const { return frame_; }
  void Frame(fw::Frame f);
  void BackColor(Color c);
  Color BackColor() const { return backColor_; }
  bool HasBackColor() const { return hasBackColor_; }
  void HasBackColor(bool v);
  void CloseButton(bool v);
  void MinimizeButton(bool v);
  void MaximizeButton(bool v);
  bool Resizeable() const { return resizeable_; }
  void Resizeable(bool v);
  bool Visible() const { return visible_; }
  void Visible(bool v);
  std::shared_ptr<fw::MenuBar> MenuBar() const { return menuBar_; }
  void MenuBar(std::shared_ptr<fw::MenuBar> bar);
  // Whether the menu bar is drawn in the window. A hidden bar still serves
  // the window: its keyboard shortcuts and menu commands reach it.
  void MenuBarVisible(bool v);
  bool MenuBarVisible() const { return menuBarVisible_; }
  // Layout settings without an effect of their own here: Qt always resizes
  // live and composites; full screen shows the window maximised to the screen.
  void LiveResize(bool v) { liveResize_ = v; }
  void Composite(bool v) { composite_ = v; }
  void FullScreen(bool v) { fullScreen_ = v; }
  bool FullScreen() const { return fullScreen_; }

  // ---- operations ----
  // Shows the window and brings it to the front.
  void Show();
  void Hide();
  // Shows the window application-modal and returns when it has closed. The
  // calling code (event handler, timer, or cooperative thread) waits; the
  // event loop keeps serving timers, shells, sockets and threads.
  void ShowModal();
  // The same, placed over `owner`.
  void ShowModalWithin(const std::shared_ptr<Window>& owner);
  // Shows the window floating above `parent` (facing is the layout's value).
  void ShowWithin(const std::shared_ptr<Window>& parent, int facing = 2);
  // Asks CancelClose(false); unless it vetoes, closes: Close event, window gone.
  void Close();
  // Closes without asking (the application's quit sequence).
  void CloseNow();
  void Refresh(bool eraseBackground = true);
  void AcceptFileDrop(const std::string& fileType);

  // ---- controls ----
  template <class T>
  std::shared_ptr<T> Add(const std::string& name, int index = -1) {
    static_assert(std::is_base_of_v<Control, T>);
    auto c = std::make_shared<T>();
    AddControl(c, name, index);
    return c;
  }
  // The control of this name (and index, for a control array). Raises
  // NilObjectException when the window is closed or was never constructed,
  // or no such control exists; TypeMismatchException for another kind.
  template <class T = Control>
  std::shared_ptr<T> Get(const std::string& name, int index = -1) const {
    auto c = Find(name, index);
    if constexpr (std::is_same_v<T, Control>) {
      return c;
    } else {
      auto t = std::dynamic_pointer_cast<T>(c);
      if (!t) throw TypeMismatchException("control " + name + " is of another kind");
      return t;
    }
  }
  std::shared_ptr<Control> Find(const std::string& name, int index = -1) const;
  bool HasControl(const std::string& name, int index = -1) const;
  // Every control in creation order.
  const std::vector<std::shared_ptr<Control>>& Controls() const { return controls_; }

  // ---- menu handlers ----
  void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
  bool HasMenuHandler(const std::string& itemName) const;
  // Runs the handler of that name; false when there is none.
  bool HandleMenu(const std::string& itemName);

  // ---- events ----
  virtual void Event_Open() {}
  virtual void Event_Close() {}
  // True keeps the window open.
  virtual bool Event_CancelClose(bool appQuitting) {
    (void)appQuitting;
    return false;
  }
  // key: one character (13 Return, 3 Enter, 27 Escape, 8 Backspace, 28-31
  // arrows). True marks the key handled.
  virtual bool Event_KeyDown(const std::string& key) {
    (void)key;
    return false;
  }
  virtual bool Event_MouseDown(int x, int y) {
    (void)x;
    (void)y;
    return false;
  }
  virtual void Event_MouseUp(int x, int y) {
    (void)x;
    (void)y;
  }
  virtual void Event_Activate() {}
  virtual void Event_Deactivate() {}
  virtual void Event_Resized() {}
  virtual void Event_Resizing() {}
  virtual void Event_Paint(Graphics& g) { (void)g; }
  virtual void Event_DropObject(const std::vector<std::filesystem::path>& items, int action) {
    (void)items;
    (void)action;
  }

  // What a window manager's title bar and borders add around a window (not
  // known before it is shown); windows are kept on screen with them.
  static constexpr int kFrameTop = 32, kFrameSide = 6;

  // ---- framework internals ----
  QWidget* TopWidget() const;
  QWidget* ContentWidget() const;
  bool IsModal() const { return modalDepth_ > 0; }
  void OnQtClose();
  void OnQtResize(int w, int h);
  void OnQtActivation(bool active);
  void PressDefaultButton();
  void PressCancelButton();
  void RemoveControl(const std::shared_ptr<Control>& c);

 private:
  void AddControl(const std::shared_ptr<Control>& c, const std::string& name, int index);
  void CheckUsable() const;
  void ApplyFlags();
  void ApplySizeLimits();
  void PlaceForShow(const std::shared_ptr<Window>& parent);
  void KeepOnScreen();
  void ShowModalHere(const std::shared_ptr<Window>& owner);
  void DoClose(bool raiseClose);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  State state_ = State::Building;
  std::string title_;
  int left_ = 50, top_ = 50, width_ = 300, height_ = 300;
  int minW_ = 64, minH_ = 64, maxW_ = 32000, maxH_ = 32000;
  fw::Placement placement_ = fw::Placement::Default;
  fw::Frame frame_ = fw::Frame::Document;
  Color backColor_ = kWhite;
  bool hasBackColor_ = false;
  bool closeButton_ = true, minimizeButton_ = true, maximizeButton_ = true;
  bool resizeable_ = true, visible_ = true, menuBarVisible_ = true;
  bool placed_ = false;
  bool liveResize_ = true, composite_ = false, fullScreen_ = false;
  int modalDepth_ = 0;
  std::shared_ptr<fw::MenuBar> menuBar_;
  std::vector<std::shared_ptr<Control>> controls_;
  std::map<std::string, std::function<bool()>> menuHandlers_;
  std::string acceptedDrop_;
};

namespace detail {
void RegisterBuilding(const std::shared_ptr<Window>& w);
// At the end of the process: drops every window's widgets without events.
void ReleaseAllWindows();
std::shared_ptr<Window> FindOpenInstance(bool (*isType)(const Window&));
}  // namespace detail

// Creates a window of class T through the construction order above.
template <class T, class... A>
std::shared_ptr<T> New(A&&... args) {
  static_assert(std::is_base_of_v<Window, T>);
  auto w = std::make_shared<T>();
  detail::RegisterBuilding(w);
  Dispatch([&] {
    w->Layout();
    w->CreateControls();
    w->AddMenuHandlers();
  });
  if constexpr (requires { w->Constructor(std::forward<A>(args)...); }) {
    Dispatch([&] { w->Constructor(std::forward<A>(args)...); });
  } else {
    static_assert(sizeof...(A) == 0, "the window class has no such Constructor");
    w->CompleteConstruction();
  }
  w->EndConstructor();
  return w;
}

// The implicit single instance of window class T.
template <class T>
std::shared_ptr<T> Instance() {
  auto open = detail::FindOpenInstance([](const Window& w) { return typeid(w) == typeid(T); });
  if (open) return std::static_pointer_cast<T>(open);
  return New<T>();
}

// Open windows, front to back.
std::vector<std::shared_ptr<Window>> Windows();
// The front window (the active one, or the modal one), or null.
std::shared_ptr<Window> FrontWindow();
int WindowCount();

}  // namespace fw
