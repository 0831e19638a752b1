/*
 * Answers modal message dialogs by polling: a QTimer, which keeps firing inside the dialog's own
 * event loop, looks at the front window and passes an open gDialogWindow to the caller's function.
 * AnswerDialogs gives the watcher to its caller, while WhenDialogOpens keeps one-shot watchers in
 * a list until StopDialogWatches.
 */
#include "support/dialog_answerer.h"

#include <QTimer>
#include <vector>

#include "foundation/gDialogWindow.h"
#include "framework/statictext.h"
#include "framework/window.h"

namespace testsupport {

DialogAnswerer::DialogAnswerer(std::function<void(gDialogWindow&)> act, int intervalMs, bool once)
    : timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(intervalMs);
  // The lambda holds this; the object owns the timer and cannot be copied, so no tick comes after
  // its end.
  QObject::connect(timer_.get(), &QTimer::timeout, [this, act = std::move(act), once] {
    auto d = std::dynamic_pointer_cast<gDialogWindow>(fw::FrontWindow());
    if (!d || !d->IsOpen()) return;
    // Stopped before act runs, so an event loop inside act cannot deliver a second dialog.
    if (once) timer_->stop();
    act(*d);
  });
  timer_->start();
}

DialogAnswerer::~DialogAnswerer() = default;

void DialogAnswerer::Stop() {
  timer_->stop();
}

std::unique_ptr<DialogAnswerer> AnswerDialogs(std::function<bool(const std::string&)> answer,
                                              int intervalMs) {
  return std::make_unique<DialogAnswerer>(
      [answer = std::move(answer)](gDialogWindow& d) {
        d.PushButton3_Action(answer(d.StaticText1->Text()) ? 1 : 0);
      },
      intervalMs);
}

namespace {

std::vector<std::unique_ptr<DialogAnswerer>>& Watches() {
  static std::vector<std::unique_ptr<DialogAnswerer>> watches;
  return watches;
}

}  // namespace

void WhenDialogOpens(std::function<void(gDialogWindow&)> act, int intervalMs) {
  Watches().push_back(std::make_unique<DialogAnswerer>(std::move(act), intervalMs, true));
}

void StopDialogWatches() {
  for (auto& w : Watches()) w->Stop();
  Watches().clear();
}

}  // namespace testsupport
