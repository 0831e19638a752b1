#include "framework/services.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace fw {

namespace {

bool DefaultOpener(const std::string& target) {
  QString exe = QStandardPaths::findExecutable("xdg-open");
  if (exe.isEmpty()) return false;
  return QProcess::startDetached(exe, {QString::fromStdString(target)});
}

bool Open(const std::string& target) {
  return OpenerHook ? OpenerHook(target) : DefaultOpener(target);
}

bool cancelSeen = false;

Qt::KeyboardModifiers HeldModifiers() {
  if (Keyboard::TestQtModifiers)
    return Qt::KeyboardModifiers(*Keyboard::TestQtModifiers & int(Qt::KeyboardModifierMask));
  if (!QGuiApplication::instance()) return {};
  return QGuiApplication::queryKeyboardModifiers();
}

}  // namespace

bool ShowURL(const std::string& url) {
  if (url.empty()) return false;
  return Open(url);
}

bool OpenWithDefaultApp(const std::filesystem::path& item) {
  if (item.empty()) return false;
  return Open(item.string());
}

void OpenWithDefaultApp(const std::filesystem::path& item, std::function<void()> failed) {
  auto fail = [failed = std::move(failed)] {
    if (failed) QTimer::singleShot(0, failed);
  };
  if (item.empty() || OpenerHook) {
    if (item.empty() || !OpenerHook(item.string())) fail();
    return;
  }
  const QString exe = QStandardPaths::findExecutable("xdg-open");
  if (exe.isEmpty()) return fail();
  // The opener ends with a failure status when it found no application. It
  // may also run until the application it started ends; it is never stopped
  // from here, so a document stays open after the application quits.
  auto* process = new QProcess;
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, fail](int code, QProcess::ExitStatus status) {
                     if (code != 0 || status != QProcess::NormalExit) fail();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, fail](QProcess::ProcessError e) {
                     if (e != QProcess::FailedToStart) return;
                     fail();
                     process->deleteLater();
                   });
  process->start(exe, {QString::fromStdString(item.string())});
}

// The Control key alone: the Super (logo) key, which Qt reports as Meta, is
// another key.
bool Keyboard::AsyncControlKey() {
  return HeldModifiers().testFlag(Qt::ControlModifier);
}

bool Keyboard::AsyncShiftKey() {
  return HeldModifiers().testFlag(Qt::ShiftModifier);
}

bool Keyboard::AsyncOptionKey() {
  return HeldModifiers().testFlag(Qt::AltModifier);
}

void NoteCancelKeystroke() {
  cancelSeen = true;
}

// Key presses arrive from the event loop between a thread's turns; nothing is
// processed here, so no event runs inside the caller.
bool UserCancelled() {
  bool seen = cancelSeen;
  cancelSeen = false;
  return seen;
}

}  // namespace fw
