// The install window and its procedure, run against the stand-in sudo: the
// queued root lines, the staging copies, keys and closing, the helper
// preferences files, and the layout.
#include <gtest/gtest.h>
#include <signal.h>

#include <QTimer>

#include "cipher/brambletide_encoding.h"
#include "foundation/ValueEncoding.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/services.h"
#include "install/HelperPrefsFile.h"
#include "install/gInstallWindow.h"
#include "install_test_support.h"
#include "support/scoped_global.h"

using namespace installtest;
namespace L = gBrambletideLanguageStrings;

namespace {

// Tests act on the window from inside its modal loop, through Open, and copy what they need into
// locals or into lines and running. Most expectations come after Open has returned, when the
// window has closed and its shell has ended.
class InstallWindow : public InstallTest {
 protected:
  // The hook is static and holds closures over a test's locals, so it must not outlive the test
  // and fire for a later window.
  void TearDown() override {
    gInstallWindow::OpenedHook = nullptr;
    InstallTest::TearDown();
  }

  // Opens the window as the install check does; `act` runs once it is built,
  // before its modal loop. Returns the window after it has closed.
  std::shared_ptr<gInstallWindow> Open(std::function<void(gInstallWindow&)> act) {
    // The zero timer puts act off until the event loop turns, so it is not run within the hook
    // call itself. act is copied into the closures because the timer fires after the hook has
    // returned.
    gInstallWindow::OpenedHook = [act](gInstallWindow& w) {
      QTimer::singleShot(0, [&w, act] { act(w); });
    };
    return fw::New<gInstallWindow>();
  }

  // Clicks Install and keeps the queue's lines as the procedure left them.
  std::shared_ptr<gInstallWindow> InstallKeepingLines() {
    // Both values are read in the same callback as the click; once Open returns the queue has been
    // worked off and its shell has ended.
    return Open([this](gInstallWindow& w) {
      w.PushButton1->Push();
      lines = w.gAuthenticatedShell1->commandslist;
      running = w.gAuthenticatedShell1->IsRunning();
    });
  }

  // Builds the whole queue for the prefix s: two mkdir lines and four lines for each of five
  // entries, 22 in all. The copies come from the staging folder, not from Resources.
  std::vector<std::string> ExpectedLines(const std::string& s) const {
    const std::string t = tools.string();
    std::vector<std::string> out = {s + "mkdir -p " + tools.parent_path().string() + "/",
                                    s + "mkdir -p " + t};
    for (const std::string n :
         {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs", "installation.conf"}) {
      // The rm has to precede the cp: copying a folder onto one that exists would nest it, as in
      // CarvelightKinds/CarvelightKinds, and leave stale files in place.
      out.push_back(s + "rm -R " + t + "/" + n);
      out.push_back(s + "cp -R -f " + (staging / n).string() + " " + t + "/" + n);
      out.push_back(s + "chown -R root:root " + t + "/" + n);
      // The settings file is only read, so it gets 644 without execute bits; the tools and the
      // folder get 755 throughout.
      out.push_back(s + (n == std::string("installation.conf") ? "chmod 644 " : "chmod -R 755 ") +
                    t + "/" + n);
    }
    return out;
  }

  std::vector<std::string> lines;
  bool running = false;
};

TEST_F(InstallWindow, QueuesTheRootLinesAndInstallsEveryTool) {
  for (const auto& c : kStarts) {
    SCOPED_TRACE(c.name);
    // Without this the second start would find the first one's tools and could pass without
    // installing anything.
    fs::remove_all(tools.parent_path());
    testsupport::UseSudoStrings(c.bootDisc);
    auto w = InstallKeepingLines();
    EXPECT_EQ(lines, ExpectedLines(g::gSudo));
    EXPECT_TRUE(running) << "the queue was started";
    EXPECT_TRUE(w->success);
    EXPECT_FALSE(w->IsOpen()) << "the window closes when the queue has ended";
    for (const auto& n : kTools) {
      // A folder has no content to read, so CarvelightKinds is compared by its tree below.
      if (!fs::is_directory(resources / n))
        EXPECT_EQ(ReadFile(tools / n), ReadFile(resources / n)) << n;
      EXPECT_EQ(Mode(tools / n), 0755) << n;
    }
    EXPECT_EQ(Tree(tools / "CarvelightKinds"), Tree(resources / "CarvelightKinds"));
    // The file is 0644 in Resources, so 0755 shows that the chmod went down into the folder.
    EXPECT_EQ(Mode(tools / "CarvelightKinds/jpeg.kind"), 0755);
    EXPECT_EQ(ReadFile(tools / "installation.conf"), ReadFile(resources / "installation.conf"));
    EXPECT_EQ(Mode(tools / "installation.conf"), 0644);
  }
  // Every root line met sudo, and sudo got only the password.
  EXPECT_NE(Calls().find("rm -R " + (tools / "Voidscout").string()), std::string::npos);
  // A queued line taken for the answer to a password prompt would turn up here, and the lines of a
  // normal start begin with "sudo ".
  EXPECT_EQ(Answers().find("sudo"), std::string::npos);
}

// Unescaped, the shell would split the name at the blank and take the apostrophe as the start of a
// quoted string.
TEST_F(InstallWindow, NamesWithBlanksAndQuotesStayOneWord) {
  const std::string odd = "Odd Tool's";
  WriteTool(odd, "odd");
  g::gInstallCLI = {odd};
  auto w = InstallKeepingLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "sudo rm -R " + g::Str_EscapeChars((tools / odd).string()));
  EXPECT_EQ(ReadFile(tools / odd), "odd");
  EXPECT_EQ(Mode(tools / odd), 0755);
}

TEST_F(InstallWindow, StagesFreshCopiesAndTrashesAFolderThatSurvivesItsDelete) {
  WriteFile(staging / "Voidscout", "old voidscout");
  // A file inside makes this the folder that survives its delete; the plain file above is replaced
  // without a trace in the Trash.
  WriteFile(staging / "CarvelightKinds/stale.kind", "stale");
  WriteFile(staging / "CarvelightMotifKinds", "the user's custom formats");
  auto w = InstallKeepingLines();
  for (const auto& n : {"Voidscout", "Carvelight", "CarvelightMotifs"})
    EXPECT_EQ(ReadFile(staging / n), ReadFile(resources / n)) << n;
  EXPECT_EQ(Tree(staging / "CarvelightKinds"), Tree(resources / "CarvelightKinds"));
  EXPECT_EQ(ReadFile(staging / "CarvelightMotifKinds"), "the user's custom formats");
  // The survivor went to the Trash under a number from 0 to 9999.
  const auto trashed = Tree(trash);
  // One folder and the file in it. Tree sorts, so the folder's own name, say "123", comes before
  // "123/stale.kind" and is entry 0.
  ASSERT_EQ(trashed.size(), 2u) << ::testing::PrintToString(trashed);
  const std::string number = fs::path(trashed[0]).filename();
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
  EXPECT_LE(std::stoi(number), 9999);
  EXPECT_EQ(ReadFile(trash / number / "stale.kind"), "stale");
}

// The first Return must queue the full 22 lines and disable the button. The queue length is read
// again within the same callback, so a second start would show as a longer list.
TEST_F(InstallWindow, ReturnStartsOnceAndEnterOrClickAgainStartNothing) {
  std::size_t afterFirst = 0, afterMore = 0;
  auto w = Open([&](gInstallWindow& w) {
    w.Event_KeyDown("\r");
    afterFirst = w.gAuthenticatedShell1->commandslist.size();
    EXPECT_FALSE(w.PushButton1->Enabled());
    EXPECT_EQ(w.ProgressBar1->Maximum(), 0) << "the bar turns indeterminate";
    w.Event_KeyDown("\r");
    w.Event_KeyDown("\x03");
    afterMore = w.gAuthenticatedShell1->commandslist.size();
  });
  EXPECT_EQ(afterFirst, ExpectedLines("sudo ").size());
  EXPECT_EQ(afterMore, afterFirst);
  EXPECT_TRUE(w->success);
  // The newline ties the match to the end of the call, so this counts just the mkdir of the tool
  // folder, which must have reached sudo once.
  EXPECT_EQ(CountOf(Calls(), "mkdir -p " + tools.string() + "\n"), 1) << Calls();
}

TEST_F(InstallWindow, LeavingBeforeInstallingLeavesSuccessFalse) {
  struct Case {
    const char* name;
    std::function<void(gInstallWindow&)> act;
    int quits;
  } cases[] = {
      {"Escape quits",
       [](gInstallWindow& w) {
         // Escape is expected to ask for a quit, which is counted in quits; CloseNow then ends the
         // modal loop so that Open can return.
         w.Event_KeyDown("\x1b");
         w.CloseNow();
       },
       1},
      {"File > Close", [](gInstallWindow& w) { w.HandleMenu("FileClose"); }, 0},
      {"close button", [](gInstallWindow& w) { w.Close(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected counts are per case, so the one from Escape must not carry over.
    quits = 0;
    auto w = Open(c.act);
    EXPECT_FALSE(w->success);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(quits, c.quits);
    EXPECT_FALSE(fs::exists(tools));
  }
}

TEST_F(InstallWindow, QuestionMarkOpensTheHelpAndChangesNothing) {
  WriteFile(resources / "HelpFiles/Help.pdf", "%PDF");
  g::myurl = "Help.pdf";
  std::vector<std::string> opened;
  // Takes the place of the system's opener while the test runs, recording the target instead of
  // starting a viewer. Exactly one entry is expected, so the "x" must open nothing.
  testsupport::ScopedValue keep(fw::OpenerHook, [&](const std::string& t) {
    opened.push_back(t);
    return true;
  });
  bool enabled = false;
  auto w = Open([&](gInstallWindow& w) {
    w.Event_KeyDown("?");
    w.Event_KeyDown("x");
    // Starting the procedure disables the button, so a button that is still enabled shows that
    // neither key began an install.
    enabled = w.PushButton1->Enabled();
    w.Close();
  });
  EXPECT_EQ(opened, std::vector<std::string>{(resources / "HelpFiles/Help.pdf").string()});
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(w->success);
}

TEST_F(InstallWindow, MissingResourcesFolderIsAFailureWithAMessage) {
  sys::SetResourcesFolder((root / "no such folder").string());
  // The callback does not close the window. Open returns only because the procedure closes it
  // after the failure.
  auto w = Open([&](gInstallWindow& w) {
    w.PushButton1->Push();
    lines = w.gAuthenticatedShell1->commandslist;
    running = w.gAuthenticatedShell1->IsRunning();
  });
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(running);
  EXPECT_FALSE(w->success) << "nothing was installed";
  EXPECT_FALSE(w->IsOpen()) << "the window closes: start-up goes on and quits";
  EXPECT_EQ(messages, std::vector<std::string>{L::kText_InstallNoResources()});
  // The procedure gives up before it prepares the staging folder, so a failed start leaves nothing
  // behind.
  EXPECT_FALSE(fs::exists(staging));
}

// The queue ran, but the tools are not in place as root's: a failure.
TEST_F(InstallWindow, AnInstallThatLeavesNoUsableToolsFails) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"password refused and no other given",
       [this] {
         // The dialog hook returns without changing the password, as when the user dismisses the
         // dialog, so the retry has nothing better to offer.
         g::gRootPass = "wrong";
         gAuthenticatedShell::PasswordDialogHook = [] {};
       }},
      {"a tool that is a link",
       [this] {
         // The link leads to a real tool, so its content could be read; the install must still
         // count as failed.
         fs::remove(resources / "Carvelight");
         fs::create_symlink(resources / "Voidscout", resources / "Carvelight");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the folders and globals for each case, so the wrong password and the dialog hook of
    // the first do not reach the second. The arranging must come afterwards, since SetUp writes
    // the tools anew.
    TearDown();
    SetUp();
    messages.clear();
    c.arrange();
    auto w = InstallKeepingLines();
    EXPECT_FALSE(w->success);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(messages, std::vector<std::string>{L::kText_InstallFailed()});
  }
}

TEST_F(InstallWindow, ClosingWhileTheQueueRunsEndsIt) {
  // A copy that waits, so the queue is still at work when the window closes.
  WriteFile(root / "bin/cp", "#!/bin/sh\nsleep 60\n");
  ::chmod((root / "bin/cp").c_str(), 0755);
  // Kept outside the callback so that the process can still be looked for after the window has
  // closed.
  pid_t bash = 0;
  auto w = Open([&](gInstallWindow& w) {
    w.PushButton1->Push();
    // Closing waits until the copy has been called, so the queue is certain to be in the middle of
    // its work.
    ASSERT_TRUE(
        fwtest::RunUntil([&] { return Calls().find("cp -R -f") != std::string::npos; }, 30000))
        << Calls();
    bash = w.gAuthenticatedShell1->PID();
    w.Close();
  });
  EXPECT_FALSE(w->IsOpen());
  EXPECT_FALSE(w->success);
  EXPECT_FALSE(w->gAuthenticatedShell1->IsRunning()) << "bash is gone";
  // With 0, the kill below would address the test's own process group and succeed for as long as
  // the test runs.
  ASSERT_GT(bash, 0);
  // Signal 0 delivers nothing and only asks whether the process exists; the call fails once bash
  // has gone.
  EXPECT_TRUE(fwtest::RunUntil([&] { return ::kill(bash, 0) != 0; }, 20000));
  // Closing by hand is the user's choice, so unlike a failed install it brings up no message.
  EXPECT_TRUE(messages.empty());
}

TEST_F(InstallWindow, WrongStoredPasswordGoesThroughThePasswordDialog) {
  g::gRootPass = "wrong";
  int dialogs = 0;
  // The right password is in place before the hook returns, so the retry can use it. A count of
  // one shows that it was accepted without asking again.
  gAuthenticatedShell::PasswordDialogHook = [&] {
    ++dialogs;
    g::gRootPass = kPassword;  // the user types the right one
  };
  auto w = InstallKeepingLines();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(w->success);
  EXPECT_EQ(ReadFile(tools / "Carvelight"), ReadFile(resources / "Carvelight"));
}

TEST_F(InstallWindow, WritesEachMissingHelperPreferencesFileOnce) {
  g::gInstallApp = {"Viewer.app", "Viewer.tool", "Plain"};
  g::gInstallAppCode = {"", "", ""};
  const fs::path config = root / "home/config";
  // This file exists beforehand and must keep its content, while "Viewer Prefs" is written from
  // nothing.
  WriteFile(config / "Plain Prefs", "kept as it was");
  auto w = InstallKeepingLines();
  EXPECT_FALSE(w->IsOpen());
  EXPECT_EQ(HelperPrefsFile::FileName("Viewer.app"), "Viewer Prefs");
  EXPECT_EQ(HelperPrefsFile::FileName("Plain"), "Plain Prefs");
  EXPECT_EQ(ReadFile(config / "Plain Prefs"), "kept as it was");
  EXPECT_FALSE(fs::exists(config / "Viewer.tool Prefs"));
  const std::string data = ReadFile(config / "Viewer Prefs");
  ASSERT_GT(data.size(), 16u);
  EXPECT_EQ(Mode(config / "Viewer Prefs"), 0600);
  // The first 16 bytes hold the file's own key, encoded under a fixed key; all that follows is
  // encoded under that own key. The size check above makes sure that there is a body.
  const std::string fileKey = cipher::BrambletideDecode(data.substr(0, 16), "QWERTYUIOPASDFGH");
  ASSERT_EQ(fileKey.size(), 16u);
  for (char c : fileKey) {
    // Each character of the key lies between '@' (64) and 'Y' (89), which gives 26 possible
    // values.
    EXPECT_GE(c, 64);
    EXPECT_LE(c, 89);
  }
  const std::string body = cipher::BrambletideDecode(data.substr(16), fileKey);
  // The new file holds a single line, with the marker for no password in place of the stored one.
  EXPECT_EQ(body, g::Prefs_MakeLine("gRootPass", g::kNoPassword));
  EXPECT_EQ(data.find(kPassword), std::string::npos);
}

// The settings file goes along with the tools: with an empty list it is not queued either, and
// only the two mkdir lines remain. With no tool to verify, the install still counts as a success.
TEST_F(InstallWindow, EmptyListsQueueOnlyTheToolFolder) {
  g::gInstallCLI.clear();
  auto w = InstallKeepingLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"sudo mkdir -p " + tools.parent_path().string() + "/",
                                             "sudo mkdir -p " + tools.string()}));
  EXPECT_TRUE(w->success);
  EXPECT_FALSE(fs::exists(tools / "installation.conf"));
}

TEST_F(InstallWindow, LayoutButtonsAndTexts) {
  std::shared_ptr<gInstallWindow> seen;
  // Closed without a click, so the layout is read in its untouched state, with the button enabled
  // and the bar's maximum at 100. The returned pointer keeps the controls readable after closing.
  auto w = Open([&](gInstallWindow& w) { w.Close(); });
  ExpectSharedLayout(*w, "Install");
  EXPECT_EQ(w->MinWidth(), 400);
  EXPECT_EQ(w->MinHeight(), 240);
  EXPECT_TRUE(w->PushButton1->Enabled());
  EXPECT_EQ(w->StaticText1->Text(),
            "Click on the \"Install\" button to install the files necessary to run this program.");
  EXPECT_EQ(w->StaticText1->TextAlign(), fw::StaticText::AlignCenter);
  EXPECT_EQ(w->ProgressBar1->Value(), 0);
  EXPECT_TRUE(w->HasMenuHandler("FileClose"));
}

}  // namespace
