#pragma once
// The application object and the event loop.
//
// One instance of a subclass is created before the loop starts and
// registered as the running application (fw::App()). Run() enters the event
// loop: Event_Open is raised once when the loop starts; Quit(code) asks for
// the quit sequence:
//   1. every open window's Event_CancelClose(true), front to back; any true
//      abandons the quit and everything keeps running;
//   2. every open window closes (its Event_Close);
//   3. the application's Event_Close;
//   4. every event loop ends (nested modal loops included) and Run() returns
//      the code.
// Quit returns to its caller; the sequence runs from the event loop. A Quit
// while one is under way or done does nothing; the first code is the result.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fw {

class MenuBar;
class ResourceFile;

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  virtual void Event_Open() {}
  virtual void Event_Close() {}
  // The application became the active one / another application did.
  virtual void Event_Activate() {}
  virtual void Event_Deactivate() {}

  std::shared_ptr<fw::MenuBar> MenuBar() const { return menuBar_; }
  void MenuBar(std::shared_ptr<fw::MenuBar> bar) { menuBar_ = std::move(bar); }
  void AddMenuHandler(const std::string& itemName, std::function<bool()> handler);
  bool HasMenuHandler(const std::string& itemName) const;
  bool HandleMenu(const std::string& itemName);

  // The running executable, and the bundle's Resources folder (the
  // executable's parent's parent, child "Resources").
  static std::filesystem::path ExecutableFile();
  static std::filesystem::path ResourcesFolder();
  ResourceFile& ResourceFork();

  // Whether the application is the active one. Setting true brings it to the
  // front; tests set it to stand for the user's activation (Activate and
  // Deactivate are raised on changes). On the offscreen platform only this
  // hook changes it; on a desktop the window system does too.
  bool Frontmost() const { return frontmost_; }
  void Frontmost(bool front);

  // Enters the event loop; returns the exit code when the application quit.
  int Run();
  bool Quitting() const;

  // Framework internals.
  void ActivationChanged(bool active);

 private:
  std::shared_ptr<fw::MenuBar> menuBar_;
  std::map<std::string, std::function<bool()>> handlers_;
  bool frontmost_ = false;
};

// The registered application object, or null.
Application* App();

// Asks for the quit sequence (see above).
void Quit(int code = 0);

// Routes a menu command by item name: the front window's handler, then the
// application's, then the default (the quit item quits). True when handled.
bool DoMenuCommand(const std::string& itemName);

// Framework start-up: creates the Qt application. On a desktop it selects the
// X11 platform (XWayland under Wayland) unless QT_QPA_PLATFORM is set (tests
// set "offscreen").
class Framework {
 public:
  Framework(int& argc, char** argv);
  ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace detail {
// Quit state for tests and the framework: resets after a finished run so a
// test can run the loop again.
void ResetQuitState();
bool QuitCompleted();
}  // namespace detail

}  // namespace fw
