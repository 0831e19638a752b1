// Keeping the window's runs apart: the scan, the recovery and the archive
// share one progress window, so only one of them runs at a time, and a Stop
// (or the progress window closed by the user) ends the run under way.

#include "devices/gDriveFunctions.h"
#include "foundation/gTypeValueArray.h"
#include "framework/errors.h"
#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "privileged/gAuthenticatedShell.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"

bool DriveRetroveWindow::Local_RunUnderway() const {
  // `executing` alone also stays set after a reset outside a scan; a scan
  // runs while its shell does.
  const bool scanning = executing && gAuthenticatedShell1 && gAuthenticatedShell1->IsRunning();
  return scanning || counting || recovering || archivebusy;
}

void DriveRetroveWindow::Local_UpdateRunButtons() {
  fw::CatchAll([&] {
    if (!IsOpen()) return;
    const bool busy = Local_RunUnderway();
    PushButton1->Enabled(!busy && ListBox1->SelCount() > 0);
    // Start stays live during a scan (a click there starts nothing).
    PushButton3->Enabled(!recovering && !archivebusy);
    PushButton4->Enabled(!thefolderitem && !busy);
  });
}

void DriveRetroveWindow::Local_ProgressStopped() {
  fw::CatchAll([&] {
    if (!IsOpen()) return;
    if (recovering) {
      // The set-up thread notices the stop itself; a recovery that has
      // reached its end step ends there.
      if (Thread_GeneralRetrove->State() != fw::Thread::NotRunning) return;
      if (Timer_CompletedRetrove->Running() || Timer_RanOutOfSpace->Running()) return;
      Local_StopRecovery();
      return;
    }
    // The archive threads and the count pass read the flag themselves; a
    // scan that has reported its end ends through the end step.
    if (executing && !archivebusy && !counting && !scanfinished) Local_StopScan(true);
  });
}

bool DriveRetroveWindow::Local_YieldOpen() {
  fw::YieldToScheduler();
  return IsOpen();
}

bool DriveRetroveWindow::Local_DeviceGone() const {
  if (thefolderitem) return false;
  const auto& drives = gDriveFunctions::gDrives;
  return !drives || !drives->GetItem(thedevice);
}
