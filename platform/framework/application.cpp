#include "framework/application.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "framework/errors.h"
#include "framework/menu.h"
#include "framework/resources.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "framework/window.h"

namespace fw {

namespace {

Application* registered = nullptr;

enum class QuitState { Idle, Asking, Closing, Done };
QuitState quitState = QuitState::Idle;
int quitCode = 0;
bool inRun = false;

void RunQuitSequence() {
  if (quitState != QuitState::Asking) return;
  // 1. Every open window may veto.
  for (auto& w : Windows()) {
    if (!w->IsOpen()) continue;
    bool veto = Dispatch([&] { return w->Event_CancelClose(true); });
    if (veto) {
      quitState = QuitState::Idle;
      return;
    }
    if (quitState != QuitState::Asking) return;
  }
  // 2. Every window closes.
  quitState = QuitState::Closing;
  for (auto& w : Windows()) w->CloseNow();
  // 3. The application's Close.
  if (registered) Dispatch([] { registered->Event_Close(); });
  quitState = QuitState::Done;
  // 4. Every loop ends, nested ones included. (Outside Run, exit() would
  // leave Qt refusing to start any later loop; the modal loops ended with
  // their windows.)
  if (inRun) QCoreApplication::exit(quitCode);
}

}  // namespace

Application::Application() {
  registered = this;
}

Application::~Application() {
  if (registered == this) registered = nullptr;
}

Application* App() {
  return registered;
}

void Application::AddMenuHandler(const std::string& itemName, std::function<bool()> handler) {
  handlers_[Lowercase(itemName)] = std::move(handler);
}

bool Application::HasMenuHandler(const std::string& itemName) const {
  return handlers_.count(Lowercase(itemName)) > 0;
}

bool Application::HandleMenu(const std::string& itemName) {
  auto it = handlers_.find(Lowercase(itemName));
  if (it == handlers_.end() || !it->second) return false;
  auto handler = it->second;
  return Dispatch([&] { return handler(); });
}

std::filesystem::path Application::ExecutableFile() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

std::filesystem::path Application::ResourcesFolder() {
  return ExecutableFile().parent_path().parent_path() / "Resources";
}

ResourceFile& Application::ResourceFork() {
  return ResourceFile::Shared();
}

void Application::Frontmost(bool front) {
  if (front) {
    if (auto w = FrontWindow(); w && w->TopWidget()) {
      if (QGuiApplication::platformName() != "offscreen") w->TopWidget()->raise();
      w->TopWidget()->activateWindow();
    }
  }
  ActivationChanged(front);
}

void Application::ActivationChanged(bool active) {
  if (active == frontmost_) return;
  frontmost_ = active;
  if (active)
    Dispatch([this] { Event_Activate(); });
  else
    Dispatch([this] { Event_Deactivate(); });
}

int Application::Run() {
  if (!QCoreApplication::instance()) return 1;
  if (quitState == QuitState::Done) detail::ResetQuitState();  // a run after a finished one
  auto* qapp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  QMetaObject::Connection conn;
  // Offscreen (tests) derives activation from window focus only; there the
  // Frontmost hook alone decides, so tests control it.
  if (qapp && QGuiApplication::platformName() != "offscreen") {
    conn = QObject::connect(qapp, &QGuiApplication::applicationStateChanged,
                            [this](Qt::ApplicationState s) {
                              if (s == Qt::ApplicationActive) ActivationChanged(true);
                              if (s == Qt::ApplicationInactive) ActivationChanged(false);
                            });
  }
  QTimer::singleShot(0, [this] { Dispatch([this] { Event_Open(); }); });
  inRun = true;
  int code = QCoreApplication::exec();
  inRun = false;
  QObject::disconnect(conn);
  detail::KillAllThreads();
  return quitState == QuitState::Done ? quitCode : code;
}

bool Application::Quitting() const {
  return quitState != QuitState::Idle;
}

void Quit(int code) {
  if (quitState != QuitState::Idle) return;
  quitState = QuitState::Asking;
  quitCode = code;
  QTimer::singleShot(0, [] { RunQuitSequence(); });
}

bool DoMenuCommand(const std::string& itemName) {
  if (auto front = FrontWindow(); front && front->HandleMenu(itemName)) return true;
  if (registered && registered->HandleMenu(itemName)) return true;
  std::shared_ptr<MenuItem> item;
  if (registered && registered->MenuBar()) item = registered->MenuBar()->FindItem(itemName);
  if (item && item->ItemKind() == MenuItem::Kind::Quit) {
    Quit(0);
    return true;
  }
  return false;
}

namespace detail {

void ResetQuitState() {
  quitState = QuitState::Idle;
  quitCode = 0;
}

bool QuitCompleted() {
  return quitState == QuitState::Done;
}

}  // namespace detail

// ---- start-up ----

struct Framework::Impl {
  std::unique_ptr<QApplication> app;
};

Framework::Framework(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  if (!std::getenv("QT_QPA_PLATFORM")) {
    // X11 on a desktop (XWayland under Wayland): the application places its
    // windows, brings itself to the front and reads the keyboard state, which
    // Wayland does not allow. Without XWayland it falls back to Wayland, where
    // placement and raising are the compositor's choice. With no display at
    // all Qt reports that it cannot start.
    if (std::getenv("DISPLAY"))
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    else if (std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "wayland", 1);
  }
  impl_->app = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

Framework::~Framework() {
  detail::KillAllThreads();
  detail::ReleaseAllWindows();
}

}  // namespace fw
