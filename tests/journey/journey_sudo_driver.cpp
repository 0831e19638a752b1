// The first run and an expert scan as the account it is started under,
// against the real sudo: the install check opens the install window, the
// password is asked for and typed, the tools are installed; the main window
// lists a disk image attached here, and the scan window scans it with the
// installed scanner and recovers every found file. Reports one event per
// line on stdout.
//
//   journey_sudo_driver <workdir>
// The password is read from <workdir>/secret, the image is
// <workdir>/card.img, the locations lie below <workdir>/home and the
// recovered files go below <workdir>/out.
#include <stdlib.h>

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/Neighbours.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gDialogWindow.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "framework/editfield.h"
#include "framework/filedialogs.h"
#include "framework/listbox.h"
#include "framework/popupmenu.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "install/gInstallWindow.h"
#include "mainwindow/Window1.h"
#include "mainwindow/gCanvasButton.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticateWindow.h"
#include "scan/DriveRetroveWindow.h"
#include "support/dialog_answerer.h"
#include "support/sudo_driver_support.h"
#include "system/FolderItem.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace g = gBrambletideGlobals1;

namespace {

using sudodriver::Say;
using sudodriver::Wait;

std::string secret, opened;

int Run(const fs::path& work) {
  g::gInstallCLI = {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs"};
  g::gFirstRun = false;
  g::gRootPass.clear();
  int installWindows = 0, passwordDialogs = 0;
  gInstallWindow::OpenedHook = [&](gInstallWindow& w) {
    ++installWindows;
    QTimer::singleShot(100, [&w] { w.PushButton1->Push(); });
  };
  sudodriver::AnswerPasswordDialog(secret);
  gAuthenticateWindow::OpenedHook =
      [&, answer = gAuthenticateWindow::OpenedHook](gAuthenticateWindow& w) {
        ++passwordDialogs;
        answer(w);
      };
  ShellModule::InstallWindowOpener = gInstallWindow::OpenModal;
  ShellModule::Global_CheckInstalls();
  Say("INSTALL_WINDOWS " + std::to_string(installWindows));
  Say("QUIT_FLAG " + std::string(g::gDoQuit ? "1" : "0"));
  if (g::gDoQuit) return 1;
  // The start-up password test ends by itself.
  if (ShellModule::gCheckAuth) Wait([] { return !ShellModule::gCheckAuth->IsRunning(); }, 60);
  Say("PASSWORD_DIALOGS " + std::to_string(passwordDialogs));

  std::string error;
  const auto names = devmap::AttachImage((work / "card.img").string(), {}, &error);
  if (!names || names->empty()) {
    Say("ATTACH_FAILED " + error);
    return 1;
  }
  const std::string disk = names->front();
  auto main = fw::Instance<Window1>();
  main->Show();
  const auto listed = [&] {
    return std::find(main->drive2.begin(), main->drive2.end(), disk) != main->drive2.end() &&
           main->progress->Maximum() == 100 && main->Thread1->State() == fw::Thread::NotRunning;
  };
  if (!Wait(listed, 10)) {
    main->_FileRescan_Action();
    if (!Wait(listed, 60)) {
      Say("NOT_LISTED");
      return 1;
    }
  }
  Say("LISTED " + disk);
  const auto at = std::find(main->drive2.begin(), main->drive2.end(), disk);
  main->PopupMenu1[2]->ListIndex(static_cast<int>(at - main->drive2.begin()));
  main->buttons_Action(*main->buttons[2]);
  std::shared_ptr<DriveRetroveWindow> w;
  for (const auto& x : fw::Windows())
    if (auto s = std::dynamic_pointer_cast<DriveRetroveWindow>(x)) w = s;
  if (!w) {
    Say("NO_SCAN_WINDOW");
    return 1;
  }
  w->PushButton3_Action();
  const auto over = [&] {
    auto front = std::dynamic_pointer_cast<gDialogWindow>(fw::FrontWindow());
    return !w->executing && !w->myprogress && !(front && front->IsOpen());
  };
  if (!Wait([&] { return w->started && over(); }, 120)) {
    Say("SCAN_HUNG");
    return 1;
  }
  Wait([] { return false; }, 1);
  Say("FOUND " + std::to_string(w->array_start.size()));

  for (int r = 0; r < w->ListBox1->ListCount(); ++r)
    if (w->ListBox1->RowDepth(r) == 0) w->ListBox1->Selected(r, true);
  opened.clear();
  w->PushButton1_Action();
  if (!Wait([&] { return !opened.empty(); }, 120)) {
    Say("RECOVERY_HUNG");
    return 1;
  }
  Say("RECOVERED " + opened);
  w->CloseNow();
  main->CloseNow();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sudodriver::DriverStart start(argc, argv, 1);
  if (!start.ok()) return 2;
  const fs::path& work = start.work();
  secret = start.secret();
  start.UseWorkFolders(sudodriver::StagedResources());
  sys::SetBootDiscOverride(false);
  g::Global_SetSeparators();
  g::gApplication_IsFront = true;
  gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  // Message dialogs: noted and answered with the left button (no to the
  // offers to save and to rebuild names); the folder dialog gives the output.
  const auto noted = [](const std::string& m) {
    Say("DIALOG " + m);
    return false;
  };
  Neighbours::DialogHook = [noted](const std::string& m, const std::string&, const std::string&) {
    return noted(m);
  };
  PrivilegedServices::MessageHook = [noted](const std::string& m) { noted(m); };
  const auto dialogs = testsupport::AnswerDialogs(noted);
  fs::create_directories(work / "out");
  sudodriver::ChooseOutputFolder(work / "out", opened);
  const int rc = Run(work);
  dialogs->Stop();
  if (ShellModule::gCheckAuth) ShellModule::gCheckAuth->KillYourself();
  Say("RC " + std::to_string(rc));
  g::gDoQuit = true;
  return rc;
}
