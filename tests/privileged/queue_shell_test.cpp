// The queue on a real bash with the stand-in sudo on PATH.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "framework/errors.h"
#include "privileged_test_support.h"
#include "support/scoped_global.h"

using namespace privtest;

namespace {

class QueueShell : public PrivilegedTest {
 protected:
  // Password dialog stand-in: counts, and types `typed` unless it is empty.
  void DialogTypes(std::string typed) {
    gAuthenticatedShell::PasswordDialogHook = [this, typed] {
      ++dialogs;
      if (!typed.empty()) g::gRootPass = typed;
      g::gAuthenticating = false;
    };
  }
  int dialogs = 0;
};

// Whether any process's command line is exactly these words.
bool ProcessRuns(const std::vector<std::string>& words) {
  std::string want;
  for (const auto& w : words) want += w + '\0';
  for (const auto& proc : testfiles::ProcessFolders())
    if (testfiles::ReadProcFile(proc / "cmdline") == want) return true;
  return false;
}

}  // namespace

TEST_F(QueueShell, RightPasswordRunsTheQueueInOrder) {
  RecordingQueue q;
  q.sh.commandslist = {"sudo echo first", "sudo echo second", "echo third"};
  q.sh.Initialise();
  ASSERT_TRUE(q.WaitLine("ALLDONE")) << q.Joined();
  std::vector<std::string> order;
  for (const auto& l : q.lines)
    if (l == "first" || l == "second" || l == "third" || l == "ALLDONE") order.push_back(l);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "ALLDONE"}));
  EXPECT_TRUE(q.Saw("AUTHENTIKILL"));
  EXPECT_TRUE(q.Saw("PROCESSEDAUTHENTICATION"));
  EXPECT_EQ(q.ready, 0);
  EXPECT_TRUE(q.sh.passaccepted);
  // The handshake's sudo and the first command after its "sudo -k" prompt.
  EXPECT_EQ(Answers(), std::string(kPassword) + "\n" + kPassword + "\n");
  EXPECT_TRUE(q.sh.IsRunning());  // bash idles without KillWhenDone
  EXPECT_EQ(CountOf(Log(), "Password sent"), 2);
  EXPECT_EQ(Log().find(kPassword), std::string::npos);
  q.sh.KillYourself();
  EXPECT_EQ(q.done, 1);
}

TEST_F(QueueShell, EmptyQueueIsReadyAndTickleEndsIt) {
  RecordingQueue q;
  q.sh.KillWhenDone = true;
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.ready == 1; })) << q.Joined();
  q.sh.commandslist.push_back("echo late");
  q.sh.Tickle();
  ASSERT_TRUE(q.WaitLine("ALLDONE")) << q.Joined();
  EXPECT_TRUE(q.Saw("late"));
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.done == 1; })) << "KillWhenDone ends bash";
  EXPECT_FALSE(q.sh.IsRunning());
  // The last line ended the ticket as well.
  EXPECT_NE(Calls().rfind("-k"), std::string::npos);
  fwtest::RunFor(200);
  EXPECT_EQ(q.done, 1);
}

TEST_F(QueueShell, WrongPasswordGoesThroughTheDialog) {
  g::gRootPass = "wrong";
  DialogTypes(kPassword);
  RecordingQueue q;
  q.sh.commandslist = {"sudo echo ran"};
  q.sh.Initialise();
  ASSERT_TRUE(q.WaitLine("ALLDONE")) << q.Joined();
  EXPECT_TRUE(q.Saw("ran"));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(prefsWrites, 1);
  // The rejected text once, the dialog's password for the re-prompt, then
  // once more for the command after "sudo -k".
  EXPECT_EQ(Answers(), std::string("wrong\n") + kPassword + "\n" + kPassword + "\n");
  q.sh.KillYourself();
}

TEST_F(QueueShell, NoPasswordHeldAsksInsteadOfSendingTheSentinel) {
  g::gRootPass = g::kNoPassword;
  DialogTypes(kPassword);
  RecordingQueue q;
  q.sh.commandslist = {"sudo echo ran"};
  q.sh.Initialise();
  ASSERT_TRUE(q.WaitLine("ALLDONE")) << q.Joined();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(Answers().find(g::kNoPassword), std::string::npos) << Answers();
  EXPECT_EQ(CountOf(Answers(), kPassword), 2);
  q.sh.KillYourself();
}

// sudo gives up while the dialog is open: the password typed there must not
// follow, since bash, not sudo, would now read it.
TEST_F(QueueShell, NoPasswordAnswerComesTooLateIsNotWritten) {
  g::gRootPass = g::kNoPassword;
  RecordingQueue q;
  gAuthenticatedShell::PasswordDialogHook = [&] {
    if (++dialogs == 1) {
      // Meanwhile three wrong answers reach sudo, which then gives up.
      for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(q.sh.WriteLine("late" + std::to_string(i)));
        ASSERT_TRUE(fwtest::RunUntil([&] { return CountOf(Answers(), "late") == i; }));
        fwtest::RunFor(200);
      }
      g::gRootPass = kPassword;
    }
    g::gAuthenticating = false;
  };
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.done == 1; })) << q.Joined();
  EXPECT_EQ(Answers(), "late1\nlate2\nlate3\n");
  EXPECT_EQ(Log().find("Answer dropped"), std::string::npos) << Log();
  EXPECT_EQ(Log().find(kPassword), std::string::npos);
  EXPECT_EQ(dialogs, 2);  // the second one at "Sorry, try again."
  EXPECT_TRUE(q.sh.failed);
}

TEST_F(QueueShell, NoPasswordAndNoDialogGivesUpWithoutAnAttempt) {
  struct Case {
    const char* name;
    bool authenticating, quitting, dialogAnswers;
    int dialogs;
  } cases[] = {
      {"another dialog open", true, false, true, 0},
      {"quitting", false, true, true, 0},
      {"dialog cancelled", false, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = 0;
    g::gRootPass = g::kNoPassword;
    g::gAuthenticating = c.authenticating;
    g::gDoQuit = c.quitting;
    DialogTypes(c.dialogAnswers ? kPassword : "");
    RecordingQueue q;
    q.sh.Initialise();
    ASSERT_TRUE(fwtest::RunUntil([&] { return q.done == 1; })) << q.Joined();
    EXPECT_TRUE(q.sh.failed);
    EXPECT_FALSE(q.sh.IsRunning());
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(Answers(), "");
    EXPECT_EQ(q.ready, 0);
  }
}

TEST_F(QueueShell, ToolsThatAskForAPasswordGetNothing) {
  RecordingQueue q;
  q.sh.commandslist = {
      // Ends in "Password:" and waits: not sudo's prompt.
      "printf 'Password:'; read -t 1 x; echo \"got=[$x]\"",
      // The nonce prompt followed by a blank.
      "printf '%s ' \"$SUDO_PROMPT\"; read -t 1 y; echo \"got2=[$y]\"",
  };
  q.sh.Initialise();
  ASSERT_TRUE(q.WaitLine("ALLDONE")) << q.Joined();
  EXPECT_TRUE(q.Saw("Password:got=[]")) << q.Joined();
  bool blank = false;
  for (const auto& l : q.lines) blank |= l.find("got2=[]") != std::string::npos;
  EXPECT_TRUE(blank) << q.Joined();
  EXPECT_EQ(CountOf(Log(), "Password sent"), 1);  // the handshake only
  q.sh.KillYourself();
}

TEST_F(QueueShell, NotInSudoersQuits) {
  setenv("FAKE_SUDO_MODE", "nosudoers", 1);
  RecordingQueue q;
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return quits == 1; })) << q.Joined();
  EXPECT_TRUE(q.sh.failed);
  EXPECT_TRUE(g::gDoQuit);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("requires admin access"), std::string::npos);
  EXPECT_EQ(q.done, 1);
  EXPECT_FALSE(q.sh.IsRunning());
}

TEST_F(QueueShell, KillYourselfEndsARunningSudoCommand) {
  RecordingQueue q;
  q.sh.commandslist = {"sudo sleep 97"};
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([] { return ProcessRuns({"sleep", "97"}); })) << q.Joined();
  q.sh.KillYourself();
  EXPECT_EQ(q.done, 1);
  EXPECT_FALSE(q.sh.IsRunning());
  EXPECT_TRUE(fwtest::RunUntil([] { return !ProcessRuns({"sleep", "97"}); }));
  fwtest::RunFor(300);
  EXPECT_EQ(q.done, 1) << "no second Done from the ended bash";
}

TEST_F(QueueShell, InitialiseOnARunningShellEndsItFirst) {
  RecordingQueue q;
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.ready == 1; }));
  const pid_t first = q.sh.PID();
  q.sh.Initialise();
  EXPECT_EQ(q.done, 1);
  EXPECT_NE(q.sh.PID(), first);
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.ready == 2; })) << q.Joined();
  q.sh.KillYourself();
}

TEST_F(QueueShell, BootDiscQueueHasNoSudo) {
  testsupport::UseSudoStrings(true);
  RecordingQueue q;
  q.sh.KillWhenDone = true;
  q.sh.commandslist = {"echo one"};
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.done == 1; })) << q.Joined();
  EXPECT_TRUE(q.Saw("one"));
  EXPECT_TRUE(q.Saw("ALLDONE"));
  // Only the handshake's own "sudo -k" (the line is the same on both starts).
  EXPECT_EQ(Calls(), "-k\n");
}

TEST_F(QueueShell, AnswersNeverReachBash) {
  RecordingQueue q;
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.ready == 1; }));
  fwtest::RunFor(100);
  EXPECT_FALSE(q.sh.WriteLine("echo leaked"));
  q.sh.WriteCommandLine("echo fine");
  ASSERT_TRUE(q.WaitLine("fine"));
  EXPECT_FALSE(q.Saw("leaked"));
  EXPECT_NE(Log().find("Answer dropped"), std::string::npos);
  q.sh.KillYourself();
}

TEST_F(QueueShell, AHandlerThatThrowsCostsOnlyItsLine) {
  int reported = 0;
  testsupport::ScopedValue keep(fw::UnhandledErrorHook, [&](std::exception_ptr) { ++reported; });
  RecordingQueue q;
  q.sh.commandslist = {"echo boom", "echo after"};
  bool thrown = false;
  q.sh.GotLine = [&](gAuthenticatedShell&, const sys::ElfData& l) {
    q.lines.push_back(l.String());
    if (l.String() == "boom" && !thrown) {
      thrown = true;
      throw fw::NilObjectException();
    }
  };
  q.sh.Initialise();
  const bool finished = q.WaitLine("ALLDONE", 30000);
  ASSERT_TRUE(finished) << q.Joined();
  EXPECT_TRUE(thrown);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(CountOf(q.Joined(), "[boom]"), 1);  // not handled a second time
  EXPECT_TRUE(q.Saw("after"));
  // Later output still reaches the owner.
  q.sh.commandslist.push_back("echo later");
  q.sh.Tickle();
  EXPECT_TRUE(q.WaitLine("later", 30000)) << q.Joined();
  q.sh.KillYourself();
}

// sudo asks for a one-time code instead of the password: the queue never
// types the password into it, stops that command and tells the user what
// sudo printed; later commands still run.
TEST_F(QueueShell, AForeignSudoPromptIsReportedAndItsCommandEnded) {
  RecordingQueue q;
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.ready == 1; }, 30000)) << q.Joined();
  WriteFile(sudoDir / "foreign", "");
  q.sh.commandslist = {"sudo echo never-runs", "echo next"};
  q.sh.Tickle();
  ASSERT_TRUE(q.WaitLine("ALLDONE", 60000)) << q.Joined();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("cannot answer"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("A code was sent to your phone.\nVerification code:"),
            std::string::npos)
      << messages[0];
  EXPECT_FALSE(q.Saw("never-runs"));
  EXPECT_TRUE(q.Saw("next"));
  EXPECT_EQ(ReadFile(sudoDir / "foreign-answers"), "");  // nothing was typed into it
  EXPECT_EQ(CountOf(Answers(), kPassword), 1);           // the handshake's only
  EXPECT_FALSE(q.sh.failed);
  q.sh.KillYourself();
}

TEST_F(QueueShell, AForeignPromptInTheHandshakeEndsTheQueue) {
  WriteFile(sudoDir / "foreign", "");
  RecordingQueue q;
  q.sh.commandslist = {"sudo echo never-runs"};
  q.sh.Initialise();
  ASSERT_TRUE(fwtest::RunUntil([&] { return q.done >= 1; }, 60000)) << q.Joined();
  EXPECT_TRUE(q.sh.failed);
  EXPECT_FALSE(q.sh.IsRunning());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Verification code:"), std::string::npos) << messages[0];
  EXPECT_EQ(ReadFile(sudoDir / "foreign-answers"), "");
  EXPECT_EQ(Answers(), "");
  EXPECT_FALSE(q.Saw("never-runs"));
}

// A stale stored password: sudo rejects it (at once, or after checking it for
// a while) and waits at our prompt again while the dialog is open. Neither is
// a foreign question; the dialog's password then lets the command run.
TEST_F(QueueShell, ARejectedPasswordIsNoForeignPrompt) {
  ShortQuiet quiet;
  struct Case {
    const char* name;
    const char* delay;
  } cases[] = {{"rejected at once", "0"}, {"rejected after a check", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSudoCase(c.delay);
    dialogs = 0;
    g::gRootPass = "stale";
    bool quietWhileOpen = false;
    RecordingQueue q;
    gAuthenticatedShell::PasswordDialogHook = [&] {
      ++dialogs;
      fwtest::RunFor(ShortQuiet::ManyTimesMs());  // the user takes a while
      quietWhileOpen = messages.empty() && q.sh.IsRunning();
      g::gRootPass = kPassword;
      g::gAuthenticating = false;
    };
    q.sh.commandslist = {"sudo echo ran"};
    q.sh.Initialise();
    fwtest::RunUntil([&] { return q.Saw("ALLDONE") || q.done > 0; }, 60000);
    ASSERT_TRUE(q.Saw("ALLDONE")) << q.Joined() << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(quietWhileOpen);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(q.Saw("ran"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(q.sh.failed);
    EXPECT_EQ(Answers(), std::string("stale\n") + kPassword + "\n" + kPassword + "\n");
    q.sh.KillYourself();
  }
  unsetenv("FAKE_SUDO_FAIL_DELAY");
}

// sudo waiting at our own prompt while the password dialog is open (for as
// long as the user takes) is no foreign prompt.
TEST_F(QueueShell, SudoWaitingAtOurPromptWhileTheDialogIsOpenIsNotForeign) {
  g::gRootPass = g::kNoPassword;
  gAuthenticatedShell::PasswordDialogHook = [this] {
    fwtest::RunFor(ForeignPrompt::kQuiet.count() * 3);  // the user takes a while
    g::gRootPass = kPassword;
    g::gAuthenticating = false;
  };
  RecordingQueue q;
  q.sh.commandslist = {"sudo echo first"};
  q.sh.Initialise();
  ASSERT_TRUE(q.WaitLine("ALLDONE", 60000)) << q.Joined();
  EXPECT_TRUE(q.Saw("first"));
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_FALSE(q.sh.failed);
  q.sh.KillYourself();
}
