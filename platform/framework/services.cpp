#include "framework/services.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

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
int testModifiers = -1;  // bit 0 control, bit 1 shift; -1 for the real keyboard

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

bool Keyboard::AsyncControlKey() {
  if (testModifiers >= 0) return testModifiers & 1;
  if (!QGuiApplication::instance()) return false;
  return QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

bool Keyboard::AsyncShiftKey() {
  if (testModifiers >= 0) return testModifiers & 2;
  if (!QGuiApplication::instance()) return false;
  return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

bool Keyboard::AsyncOptionKey() {
  if (testModifiers >= 0) return false;
  if (!QGuiApplication::instance()) return false;
  return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

void Keyboard::SetTestModifiers(bool control, bool shift) {
  testModifiers = (control ? 1 : 0) | (shift ? 2 : 0);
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
