/*
 * Checks the format of a log line, the two log outputs, the help opener, and that a long text
 * helper lets other cooperative threads run. The outputs are switched through shared globals,
 * gLogToScreen for the window and logfilestream for the file, so a test sets them, calls
 * Application_Log and reads back the edit field or the file. Lines in the window end in a carriage
 * return, lines in the file in a line feed. The Log fixture gives its tests a temporary folder and
 * resets the globals, the opener hook and the open windows afterwards, so one test's settings do
 * not reach the next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../system_files/test_folder.h"
#include "foundation/LogModule.h"
#include "foundation/LogWindow.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gDialogWindow.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "framework/window.h"
#include "fw_test_support.h"
#include "support/scoped_env.h"
#include "system/locations.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace fs = std::filesystem;

class Log : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The separators are globals that Global_ReleaseGlobals empties, so they are set again here
    // instead of relying on what ran earlier.
    g::Global_SetSeparators();
  }
  void TearDown() override {
    // Windows are listed process-wide and WindowReceivesOneLinePerEntry expects a count of exactly
    // 1, so none may be left open.
    for (const auto& w : fw::Windows()) w->CloseNow();
    g::gLogToScreen = false;
    g::logfilestream.reset();
    g::gDoQuit = false;
    // The hooks capture locals of the test body by reference; one left in place would use dead
    // variables at the next opening.
    fw::OpenerHook = nullptr;
    // Tests point this into the temporary folder, so it is reset before the base class finishes
    // with that folder.
    sys::SetResourcesFolder("");
    TempDirTest::TearDown();
  }
  static std::string ScreenText() { return fw::Instance<LogWindow>()->EditField1->Text(); }
};

// "Monday, December 21, 2026 2:07:05 PM - message"
const std::regex kStamp(
    R"([A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M - )");

// The message follows the stamp byte for byte, even when it is empty or holds a \r, and
// Local_LogLine itself adds no line ending.
TEST_F(Log, LineIsLongDateLongTimeAndMessage) {
  struct Case {
    std::string message;
  } cases[] = {{"hello"}, {""}, {"### Password:"}, {"a\rb"}};
  for (const auto& c : cases) {
    const std::string line = LogModule::Local_LogLine(c.message);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, kStamp)) << line;
    // regex_search accepts a match anywhere, so the position is checked separately to show that
    // nothing stands before the date.
    EXPECT_EQ(m.position(0), 0) << line;
    // The match includes the closing " - ", so the message starts at its length. The sample stamp
    // above is 39 characters long, and a message after it would begin at offset 39.
    EXPECT_EQ(line.substr(static_cast<size_t>(m.length(0))), c.message);
  }
  // With an empty message the line still ends in the separator, trailing space included.
  EXPECT_EQ(LogModule::Local_LogLine("").substr(LogModule::Local_LogLine("").size() - 3), " - ");
}

TEST_F(Log, NothingHappensWithBothOutputsOff) {
  // The count is compared with its value before the call, so the check is only about windows this
  // call opens.
  const int before = fw::WindowCount();
  LogModule::Application_Log("lost");
  EXPECT_EQ(fw::WindowCount(), before);
  EXPECT_TRUE(fs::is_empty(dir_));
}

// Three targets are used in turn by assigning logfilestream. No other call is made between them,
// so a new target has to take effect at the next Application_Log.
TEST_F(Log, FileIsCreatedAppendedAndRetried) {
  const std::string path = dir_ + "/log.txt";
  g::logfilestream = sys::FolderItem::FromPath(path);
  LogModule::Application_Log("first");
  // The file is already on disk while logfilestream is still set, so a line does not wait for a
  // later close.
  ASSERT_TRUE(fs::exists(path));
  LogModule::Application_Log("second");
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find(" - first\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" - second\n"), std::string::npos) << text;
  EXPECT_LT(text.find("first"), text.find("second"));

  // Existing content stays in front of new lines.
  const std::string old = dir_ + "/old.txt";
  std::ofstream(old) << "earlier run\n";
  g::logfilestream = sys::FolderItem::FromPath(old);
  LogModule::Application_Log("next");
  // With start position 0, rfind can match only at the very beginning, which makes this a "starts
  // with" test.
  EXPECT_EQ(ReadFile(old).rfind("earlier run\n", 0), 0u);
  EXPECT_NE(ReadFile(old).find(" - next\n"), std::string::npos);

  // A file that cannot be opened loses its lines silently; later ones arrive.
  const std::string later = dir_ + "/sub/log.txt";
  g::logfilestream = sys::FolderItem::FromPath(later);
  LogModule::Application_Log("dropped");
  // Logging does not create the missing parent folder.
  EXPECT_FALSE(fs::exists(later));
  // Once the folder exists the same logfilestream works without being assigned again, so a failed
  // opening must not switch the file output off for good.
  fs::create_directory(dir_ + "/sub");
  LogModule::Application_Log("kept");
  EXPECT_EQ(ReadFile(later).find("dropped"), std::string::npos);
  EXPECT_NE(ReadFile(later).find(" - kept\n"), std::string::npos);
}

TEST_F(Log, WindowReceivesOneLinePerEntry) {
  g::gLogToScreen = true;
  LogModule::Application_Log("one");
  // Kept until the end, where it is compared with the window opened after the close.
  auto window = fw::Instance<LogWindow>();
  EXPECT_EQ(window->Title(), "Logs");
  EXPECT_EQ(window->Width(), 300);
  EXPECT_EQ(window->Height(), 300);
  EXPECT_EQ(window->EditField1->Height(), 280);
  EXPECT_TRUE(window->EditField1->MultiLine());
  EXPECT_FALSE(window->EditField1->ReadOnly());
  // qobject_cast gives null for another widget class, so the ASSERT shows that the multi-line
  // field is a plain text edit before it is used. With tabChangesFocus the Tab key moves on to the
  // next control instead of typing a tab.
  auto* edit = qobject_cast<QPlainTextEdit*>(window->EditField1->Widget());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->tabChangesFocus());
  // The message's own \r is kept and the line ending is added after it, which gives two in a row.
  LogModule::Application_Log("two\r");
  const std::string text = ScreenText();
  ASSERT_EQ(text.back(), '\r');
  EXPECT_NE(text.find(" - one\r"), std::string::npos) << text;
  EXPECT_NE(text.find(" - two\r\r"), std::string::npos) << text;  // an empty line after it
  EXPECT_EQ(fw::WindowCount(), 1);

  // What the user typed stays; later lines come after it.
  window->EditField1->Text("my note\r");
  // Setting the text above replaced the earlier lines. The log appends to what the field holds now
  // and does not rebuild it from a list of its own.
  LogModule::Application_Log("three");
  EXPECT_EQ(ScreenText().rfind("my note\r", 0), 0u);
  EXPECT_NE(ScreenText().find(" - three\r"), std::string::npos);

  // After the user closed it, the next line opens a fresh window with that line only.
  window->Close();
  LogModule::Application_Log("four");
  auto fresh = fw::Instance<LogWindow>();
  EXPECT_NE(fresh, window);
  EXPECT_EQ(fresh->EditField1->Text().find("one"), std::string::npos);
  EXPECT_NE(fresh->EditField1->Text().find(" - four\r"), std::string::npos);
}

// One call feeds both outputs, and each gets its own line ending.
TEST_F(Log, WindowAndFileTogether) {
  g::gLogToScreen = true;
  g::logfilestream = sys::FolderItem::FromPath(dir_ + "/both.txt");
  LogModule::Application_Log("both");
  EXPECT_NE(ScreenText().find(" - both\r"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ + "/both.txt").find(" - both\n"), std::string::npos);
}

TEST_F(Log, ShowHelpRoutesWebAddressesAndDocuments) {
  std::vector<std::string> opened;
  // Returning true reports the target as opened, so FS_ShowHelp has no reason to show its message
  // window.
  fw::OpenerHook = [&](const std::string& target) {
    opened.push_back(target);
    return true;
  };
  sys::SetResourcesFolder(dir_ + "/Resources");
  g::FS_ShowHelp("Help.pdf");  // no Resources folder yet
  fs::create_directories(dir_ + "/Resources/HelpFiles");
  g::FS_ShowHelp("Help.pdf");  // no document yet
  // The opener is not asked at all for a document that does not exist.
  EXPECT_TRUE(opened.empty());

  std::ofstream(dir_ + "/Resources/HelpFiles/Help.pdf") << "%PDF";
  g::FS_ShowHelp("Help.pdf");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir_ + "/Resources/HelpFiles/Help.pdf");

  // The scheme is recognised in upper case too, and the address goes to the opener unchanged
  // instead of being looked up under HelpFiles.
  g::FS_ShowHelp("HTTP://www.example.com/help");
  g::FS_ShowHelp("https://www.example.com/help");
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[1], "HTTP://www.example.com/help");

  // The document exists and opened a moment ago, yet the count stays at 3: with gDoQuit set the
  // request is dropped.
  g::gDoQuit = true;
  g::FS_ShowHelp("Help.pdf");
  EXPECT_EQ(opened.size(), 3u);
}

// When no program opens the guide the user is told where it is: an opener
// that fails at once, and the desktop's opener that ends with a failure.
TEST_F(Log, ShowHelpSaysWhereTheGuideIsWhenNothingOpensIt) {
  fs::create_directories(dir_ + "/Resources/HelpFiles");
  // The guide has to exist, because FS_ShowHelp asks no opener for a missing one and the cases
  // below would then test nothing.
  std::ofstream(dir_ + "/Resources/HelpFiles/Help.pdf") << "%PDF";
  sys::SetResourcesFolder(dir_ + "/Resources");
  // A desktop opener that finds no program, as xdg-open does.
  fs::create_directories(dir_ + "/bin");
  // The script starts normally and fails only through its exit status 3, so the failure is known
  // later than with a hook that returns false.
  std::ofstream(dir_ + "/bin/xdg-open") << "#!/bin/sh\nexit 3\n";
  // A file written by ofstream has no execute permission, and a search through PATH would pass
  // over it.
  fs::permissions(dir_ + "/bin/xdg-open", fs::perms::owner_all);
  struct Case {
    const char* name;
    int opener;  // 0 opens it, 1 fails at once, 2 the desktop's opener
    bool told;
  } cases[] = {{"opened", 0, false}, {"opener fails", 1, true}, {"desktop opener fails", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Optional because only the desktop case changes PATH, and because reset() can then end the
    // change before the checks.
    std::optional<testsupport::ScopedEnv> path;
    if (c.opener == 2) {
      fw::OpenerHook = nullptr;
      // PATH holds this one folder, so an xdg-open installed on the machine cannot be found. The
      // script still runs, as it names /bin/sh by its full path.
      path.emplace("PATH", (dir_ + "/bin").c_str());
    } else {
      fw::OpenerHook = [&c](const std::string&) { return c.opener == 0; };
    }
    std::string message;
    // The timer is running before FS_ShowHelp is called, so it can read and dismiss the dialog
    // even if that call waits for it.
    auto timer = std::make_shared<fw::Timer>();
    timer->Period(20);
    timer->Mode(2);
    timer->onAction = [&](fw::Timer&) {
      // The dialog is created inside FS_ShowHelp and the test has no pointer to it, so it is
      // searched for among the open windows.
      for (const auto& w : fw::Windows())
        if (auto d = std::dynamic_pointer_cast<gDialogWindow>(w); d && d->IsOpen()) {
          message = d->StaticText1->Text();
          d->PushButton3_1->Push();
        }
    };
    g::FS_ShowHelp("Help.pdf");
    // A message that should come is waited for until it arrives or the limit is reached. That no
    // message comes can only be shown by letting a fixed span pass.
    if (c.told)
      EXPECT_TRUE(fwtest::RunUntil([&] { return !message.empty(); }, 20000));
    else
      fwtest::RunFor(200);
    path.reset();
    // The action captures message by reference, so the timer is stopped before this pass of the
    // loop ends.
    timer->Mode(0);
    if (c.told) {
      EXPECT_NE(message.find(dir_ + "/Resources/HelpFiles/Help.pdf"), std::string::npos) << message;
      // The user is told where the guide is, not which tool failed.
      EXPECT_EQ(message.find("xdg"), std::string::npos);
    } else {
      EXPECT_TRUE(message.empty());
    }
  }
}

// A long helper loop in a cooperative thread lets the other threads run.
TEST(LoopYield, LongHelperLoopsLetOtherThreadsRun) {
  // Both threads share these without a lock, since cooperative threads change over only where one
  // of them yields or waits.
  bool started = false, done = false;
  long ticks = 0, ticksAtStart = 0, ticksAtEnd = 0;
  auto worker = std::make_shared<fw::Thread>();
  worker->onRun = [&](fw::Thread&) {
    // Str_Asciify has to replace each of these 20 million bytes with a dot, which makes its loop
    // long enough to need yields on the way.
    const std::string big(20'000'000, '\x80');
    // Ticks count only from here on, and nothing yields before the next line, so ticksAtStart is
    // 0.
    started = true;
    ticksAtStart = ticks;
    // This call is the only place between the two readings where the ticker can run, so a larger
    // ticksAtEnd shows that the helper yielded.
    const std::string out = g::Str_Asciify(big);
    ticksAtEnd = ticks;
    done = out.size() == big.size();
  };
  auto ticker = std::make_shared<fw::Thread>();
  ticker->onRun = [&](fw::Thread&) {
    while (!done) {
      if (started) ++ticks;
      fw::YieldToScheduler();
    }
  };
  ticker->Run();
  worker->Run();
  fw::WaitUntil([&] { return done; });
  EXPECT_GT(ticksAtEnd, ticksAtStart);
}

}  // namespace
