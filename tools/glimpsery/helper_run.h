#pragma once
// The run of a helper application: one copy per signature and user; a copy
// started while another runs hands its request over and ends. The running
// copy loads its hand-off at start and at every "open again" message, and
// quits on the quit message.

#include <QString>
#include <functional>

#include "system/helper_listener.h"

class QApplication;
class QWidget;

namespace helperapp {

// GLM_HELPER_TRACE names a file that receives one line per step (test builds only).
void Trace(const QString& line);

// Sizes a helper's window so that its whole content shows (at least its
// layout's height for its width) and centres it on its screen.
void PlaceOnScreen(QWidget& window);
// The height the window's layout needs at its present width.
int NeededHeight(const QWidget& window);

class HelperRun {
 public:
  // Traces "started <pid>".
  explicit HelperRun(const char* signature);

  // True when another copy holds the signature: the request was handed to it.
  bool HandedOff();
  // Loads now and on every "open again", until the quit message.
  int Exec(QApplication& app, std::function<void()> load);

 private:
  const char* signature_;
  sys::HelperListener listener_;
};

}  // namespace helperapp
