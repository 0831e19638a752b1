// The first run, through the real start-up sequence: nothing is installed,
// so the install window opens; the administrator password is asked for and
// given; the tools land root-owned in the tool folder; the main window then
// lists an attached disk image and an expert scan runs the installed
// scanner through sudo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>

#include "app/Main.h"
#include "app/Neighbours.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/application.h"
#include "framework/editfield.h"
#include "framework/listbox.h"
#include "framework/pushbutton.h"
#include "framework/testing/fw_test_support.h"
#include "install/gInstallWindow.h"
#include "journey_support.h"
#include "mainwindow/ShellNeighbours.h"
#include "mainwindow/Window1.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticateWindow.h"
#include "scan/DriveRetroveFunctions.h"
#include "scan/DriveRetroveWindow.h"
#include "support/guarded_main.h"
#include "system/locations.h"
#include "system/network.h"

using namespace journey;
namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

namespace {

class FirstRun : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    fwtest::ResetFramework();
    Local_ModuleFinalisers();
    g::gDoQuit = g::gApplication_IsFront = g::gDoneStartup = false;
    g::gFirstRun = false;
    g::gRootPass.clear();
    sys::Network::SetConnectedOverride(false);
    ConnectShellNeighbours();  // as the executable does
    // The user clicks Install, and types the password when asked for it.
    gInstallWindow::OpenedHook = [this](gInstallWindow& w) {
      ++installWindows;
      QTimer::singleShot(100, [&w] { w.PushButton1->Push(); });
    };
    gAuthenticateWindow::OpenedHook = [this](gAuthenticateWindow& w) {
      ++passwordDialogs;
      QTimer::singleShot(100, [&w] {
        w.EditField2->Text(kPassword);
        w.PushButton1->Push();
      });
    };
  }
  void TearDown() override {
    gInstallWindow::OpenedHook = nullptr;
    gAuthenticateWindow::OpenedHook = nullptr;
    Neighbours::MainWindowOpener = nullptr;
    Neighbours::PreviewRemover = nullptr;
    sys::Network::SetConnectedOverride(std::nullopt);
    if (ShellModule::gCheckAuth) ShellModule::gCheckAuth->KillYourself();
    ShellModule::gCheckAuth.reset();
    JourneyTest::TearDown();
    Local_ModuleFinalisers();
  }

  // Runs Main; `afterStart` runs from its event loop once start-up is over.
  int RunMain(std::function<void()> afterStart) {
    // Polled rather than waited for: a wait nested here would hold the
    // install window's modal loop beneath it.
    return testsupport::RunMainGuarded(
        Main, [] { return g::gDoneStartup || g::gDoQuit; },
        [this, afterStart] {
          if (g::gDoneStartup) afterStart();
          // File > Quit, and yes to the question.
          answer = [](const std::string& m) { return m == L::kCaption_Areyousureyouwishtoquit(); };
          fw::Quit(0);
        },
        100, 200000);
  }

  int installWindows = 0, passwordDialogs = 0;
};

struct Entry {
  uid_t uid = 1;
  int mode = -1;
};
Entry Stat(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return {};
  return {st.st_uid, static_cast<int>(st.st_mode & 07777)};
}

TEST_F(FirstRun, InstallThenTheMainWindowListsTheDiskAndAScanUsesTheInstalledTools) {
  if (geteuid() != 0) GTEST_SKIP() << "the tools are installed root-owned";
  const fs::path tools = sys::LocationPath(sys::Location::ToolFolder);
  ASSERT_FALSE(fs::exists(tools));
  const auto files = Spread();
  const fs::path image = RawImage("card.img", 2 << 20, files);
  std::string disk;

  bool listed = false, scanned = false, previewed = false;
  int attachedByMenu = -1;
  const fs::path preview = fs::path(sys::LocationPath(sys::Location::Temporary)) /
                           (std::string(DriveRetroveFunctions::kPreviewName) + ".gif");
  std::size_t found = 0;
  const int code = RunMain([&] {
    EXPECT_EQ(Neighbours::MainWindow(),
              std::static_pointer_cast<fw::Window>(fw::Instance<Window1>()));
    // File > Attach Disk Image, in the main window.
    openPath = image;
    fw::Instance<Window1>()->_FileAttachDiskImage_Action();
    attachedByMenu = 0;
    for (const auto& m : devmap::CurrentMap().media) attachedByMenu += m.whole && m.image;
    disk = Attach(image);  // the names it was given
    auto main = MainWindowListing(disk, 2);
    listed = main != nullptr;
    if (!main) return;
    if (!ChooseAndClick(*main, 2, disk)) return;
    auto w = Newest<DriveRetroveWindow>();
    if (!w) return;
    w->PushButton3_Action();
    scanned = WaitScanEnd(*w);
    found = w->array_start.size();
    // A preview, left open when the application quits.
    for (int r = 0; r < w->ListBox1->ListCount(); ++r)
      if (w->ListBox1->RowDepth(r) == 0 && w->ListBox1->Cell(r, 0) == "GIF") {
        w->ListBox1->Expanded(r, true);
        w->ListBox1->ListIndex(r + 1);
        break;
      }
    previewed = fwtest::RunUntil([&] { return fs::exists(preview); }, 30000) &&
                fwtest::RunUntil([&] { return Trace().find("show ") != std::string::npos; }, 20000);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(installWindows, 1);
  EXPECT_GE(passwordDialogs, 1) << "no password was kept from before";
  for (const char* n : {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs"}) {
    SCOPED_TRACE(n);
    const Entry e = Stat(tools / n);
    EXPECT_EQ(e.uid, 0u);
    EXPECT_EQ(e.mode, 0755);
  }
  EXPECT_EQ(ReadFile(tools / "Carvelight"), ReadFile(fs::path(GLM_RESOURCES_DIR) / "Carvelight"));
  EXPECT_EQ(attachedByMenu, 1);
  EXPECT_TRUE(listed) << Log();
  EXPECT_TRUE(scanned) << Log();
  EXPECT_EQ(found, files.size()) << Log();
  // Quitting closed the scan window, told the preview helper to quit and
  // removed the preview's copy.
  EXPECT_TRUE(previewed) << Trace();
  EXPECT_TRUE(fwtest::RunUntil([&] { return Trace().find("quit") != std::string::npos; }))
      << Trace();
  EXPECT_FALSE(fs::exists(preview));
  EXPECT_EQ(fw::WindowCount(), 0);
  // The scan ran the installed scanner through sudo; sudo got the password
  // only at its prompt.
  const std::string calls = ReadFile(root / "sudo/calls");
  EXPECT_NE(calls.find((tools / "Carvelight").string()), std::string::npos) << calls;
  EXPECT_EQ(ReadFile(root / "sudo/answers").find("sudo"), std::string::npos);
  EXPECT_EQ(Log().find(kPassword), std::string::npos) << "the password in the log";
}

}  // namespace
