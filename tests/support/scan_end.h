#pragma once
// Waits until a scan window's run and its end step are over: no run, no
// progress window and no message dialog in front, three times in a row
// (the end step runs from a timer and shows its dialogs one after another).

#include <memory>

#include "foundation/gDialogWindow.h"
#include "framework/testing/fw_test_support.h"
#include "framework/window.h"
#include "scan/DriveRetroveWindow.h"

namespace scantest {

inline bool WaitScanEnd(DriveRetroveWindow& w, int ms) {
  const auto over = [&] {
    auto front = std::dynamic_pointer_cast<gDialogWindow>(fw::FrontWindow());
    return !w.executing && !w.myprogress && !(front && front->IsOpen());
  };
  for (int settled = 0; settled < 3;) {
    if (!fwtest::RunUntil(over, ms)) return false;
    fwtest::RunFor(150);
    settled = over() ? settled + 1 : 0;
  }
  return true;
}

}  // namespace scantest
