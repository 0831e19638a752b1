#pragma once
// Message dialogs answered from inside their modal loop: a timer looks at
// the front window and hands an open message dialog to the test.

#include <functional>
#include <memory>
#include <string>

class QTimer;
class gDialogWindow;

namespace testsupport {

// While it lives, every `intervalMs` the open message dialog in front (if
// any) goes to `act`, which should close it; with `once` only the first.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::function<void(gDialogWindow&)> act, int intervalMs = 20,
                          bool once = false);
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  void Stop();

 private:
  std::unique_ptr<QTimer> timer_;
};

// Answers every message dialog with the button answer(message) names: true
// the right (default) one, false the left one.
std::unique_ptr<DialogAnswerer> AnswerDialogs(std::function<bool(const std::string&)> answer,
                                              int intervalMs = 20);

// Hands the first message dialog that opens to `act`; a watch still waiting
// runs until StopDialogWatches() (call it from TearDown).
void WhenDialogOpens(std::function<void(gDialogWindow&)> act, int intervalMs = 10);
void StopDialogWatches();

}  // namespace testsupport
