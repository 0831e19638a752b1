/*
 * Lets a program with windows run unattended: hooks answer its dialogs and report what happens as
 * lines on stdout. DriverStart prepares the environment and the framework first; hooks are
 * installed before the windows they serve open, and Wait then turns the event loop while they
 * fire.
 */
#include "support/sudo_driver_support.h"

#include <stdlib.h>

#include <QTimer>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>

#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "foundation/gTypeValueClass.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "framework/editfield.h"
#include "framework/filedialogs.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticateWindow.h"
#include "system/FolderItem.h"
#include "system/locations.h"

namespace sudodriver {

// Members are initialised in the order they are declared, and prepared_ exists only to put Prepare
// between work_ and framework_: Qt reads QT_QPA_PLATFORM when its application object is made. With
// args = 2, argc must be at least 3 and argv[2] is the work folder.
DriverStart::DriverStart(int& argc, char** argv, int args, Kind kind)
    : argv_(argv),
      ok_(argc > args),
      work_(ok_ ? argv[args] : ""),
      secret_(ok_ ? ReadSecret(work_) : ""),
      prepared_(Prepare(work_, kind)),
      framework_(argc, argv) {
  // Called from the body, when every member the accessors return is already built.
  if (ok_ && kind == Kind::InstalledTools) SetUpInstalledToolRun(*this);
}

bool DriverStart::Prepare(const fs::path& work, Kind kind) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (kind == Kind::InstalledTools && !work.empty())
    setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);
  return true;
}

void DriverStart::UseWorkFolders(const fs::path& resources) const {
  sys::SetLocationsRoot((work_ / "home").string());
  sys::SetResourcesFolder(resources.string());
  gBrambletideGlobals1::logfilestream =
      sys::GetFolderItem((work_ / "log.txt").string(), sys::PathMode::Native);
}

void Say(const std::string& event) {
  std::cout << event << std::endl;
}

bool Wait(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool ok = false;
  // The wait also ends at the deadline, so ok keeps done()'s answer apart; done() is asked first
  // and a success on the last round still counts.
  fw::WaitUntil([&] {
    ok = done();
    return ok || std::chrono::steady_clock::now() > end;
  });
  return ok;
}

std::string ReadSecret(const fs::path& work) {
  std::string secret = ReadFile(work / "secret");
  while (!secret.empty() && secret.back() == '\n') secret.pop_back();
  return secret;
}

fs::path StagedResources() {
  // From Contents/MacOS/driver the two parent steps lead to Contents.
  return fs::path(sys::ExecutablePath()).parent_path().parent_path() / "Resources";
}

void SayMessagesAndQuit(bool& quit) {
  PrivilegedServices::MessageHook = [](const std::string& m) { Say("MESSAGE " + m); };
  // Holds `quit` by reference, so the caller's flag must outlive the hook.
  PrivilegedServices::QuitHook = [&quit] {
    Say("QUIT");
    quit = true;
    if (auto w = fw::FrontWindow()) w->CloseNow();
  };
}

void AnswerPasswordDialog(const std::string& password) {
  // The password is copied because the hook runs after this function has returned.
  gAuthenticateWindow::OpenedHook = [password](gAuthenticateWindow& w) {
    Say("DIALOG");
    // The timer lets the hook return first; the window is held by reference and must still exist
    // when it fires.
    QTimer::singleShot(300, [&w, password] {
      w.EditField2->Text(password);
      w.PushButton1->Push();
    });
  };
}

void ChooseOutputFolder(const fs::path& folder, std::string& opened) {
  fw::DialogHook = [folder](const fw::DialogRequest&) -> std::optional<fs::path> { return folder; };
  // `opened` is written whenever the hook runs, so it too must outlive it.
  fw::OpenerHook = [&opened](const std::string& target) {
    opened = target;
    return true;
  };
}

void SetUpInstalledToolRun(const DriverStart& start) {
  namespace g = gBrambletideGlobals1;
  start.UseWorkFolders(start.work() / "Resources");
  sys::SetBootDiscOverride(false);
  g::Global_SetSeparators();
  ShellModule::Global_SetSudoStrings();
  g::gRootPass = start.secret();
  AppResources::RegisterArtwork(start.work() / "artwork");
  Say("SUDO [" + g::gSudo + "] ROOT [" + g::gCLIRoot + "]");
}

std::string AttachAsDrive(const fs::path& image, const std::string& title) {
  std::string error;
  const auto names = devmap::AttachImage(image.string(), {}, &error);
  // A failed attach and an empty list of names both end here, before the drive list is touched.
  if (!names || names->empty()) {
    Say("ATTACH " + error);
    return {};
  }
  if (!gDriveFunctions::gDrives) gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
  auto record = std::make_shared<gTypeValueClass>(names->front());
  // Stored as decimal text in bytes: a 1 MiB image gives "1048576", which is 2048 blocks of 512.
  record->SetProperty("Size", std::to_string(fs::file_size(image)));
  record->SetProperty("Preferred Block Size", "512");
  if (!title.empty()) record->SetProperty("Drive Title", title);
  gDriveFunctions::gDrives->AddItem(record);
  return names->front();
}

}  // namespace sudodriver
