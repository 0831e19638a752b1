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

OpenerHook& Opener() {
  static OpenerHook hook = DefaultOpener;
  return hook;
}

bool cancelSeen = false;
int testModifiers = -1;  // Qt::KeyboardModifiers; -1 for the real keyboard

Qt::KeyboardModifiers HeldModifiers() {
  if (testModifiers >= 0) return Qt::KeyboardModifiers(testModifiers);
  if (!QGuiApplication::instance()) return {};
  return QGuiApplication::queryKeyboardModifiers();
}

}  // namespace

OpenerHook SetOpenerHook(OpenerHook hook) {
  auto old = std::move(Opener());
  Opener() = hook ? std::move(hook) : OpenerHook(DefaultOpener);
  return old;
}

bool ShowURL(const std::string& url) {
  if (url.empty()) return false;
  return Opener()(url);
}

bool OpenWithDefaultApp(const std::filesystem::path& item) {
  if (item.empty()) return false;
  return Opener()(item.string());
}

void OpenWithDefaultApp(const std::filesystem::path& item, std::function<void()> failed) {
  auto fail = [failed = std::move(failed)] {
    if (failed) QTimer::singleShot(0, failed);
  };
  const auto* opener = Opener().target<bool (*)(const std::string&)>();
  if (item.empty() || !opener || *opener != DefaultOpener) {
    if (item.empty() || !Opener()(item.string())) fail();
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

void Keyboard::SetTestModifiers(bool control, bool shift) {
  testModifiers = (control ? int(Qt::ControlModifier) : 0) | (shift ? int(Qt::ShiftModifier) : 0);
}

void Keyboard::SetTestQtModifiers(int qtModifiers) {
  testModifiers = qtModifiers & int(Qt::KeyboardModifierMask);
}

void Keyboard::ClearTestModifiers() {
  testModifiers = -1;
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
