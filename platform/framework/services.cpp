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
