// Mode 2: real shells on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "system/shell.h"
#include "test_support.h"

using glmtest::WaitFor;

namespace {

// An interactive bash whose output is collected as it arrives.
struct Term {
  sys::Shell sh;
  // All output in order of arrival, from both handlers.
  std::string out;
  // One entry for each DataAvailable event; what Completed picks up at the end goes to out only.
  std::vector<std::string> chunks;
  bool completed = false;

  explicit Term(const std::string& cmd = "bash") {
    sh.SetMode(2);
    // Both handlers capture this, so a Term must stay at its address; a container of them has to
    // hold pointers. They are set before Execute so that no early output is missed.
    sh.DataAvailable = [this](sys::Shell& s) {
      chunks.push_back(s.ReadAll());
      out += chunks.back();
    };
    sh.Completed = [this](sys::Shell& s) {
      // Fetches what no DataAvailable event has announced before the end.
      out += s.ReadAll();
      completed = true;
    };
    sh.Execute(cmd);
  }
  bool Has(const std::string& s) const { return out.find(s) != std::string::npos; }
  bool WaitText(const std::string& s, int ms = 30000) {
    return WaitFor([&] { return Has(s); }, ms);
  }
  bool WaitDone(int ms = 30000) {
    return WaitFor([&] { return completed; }, ms);
  }
};

TEST(PtyShell, InteractiveBashNoEchoNoPrompt) {
  Term t;
  ASSERT_TRUE(t.sh.IsRunning());
  EXPECT_GT(t.sh.PID(), 0);
  t.sh.WriteLine("echo one; echo two >&2");
  ASSERT_TRUE(t.WaitText("two\r\n"));
  // The terminal turns each line feed into CR LF and carries both stdout and stderr. Neither the
  // typed line nor a prompt may show up between them.
  EXPECT_EQ(t.out, "one\r\ntwo\r\n");
  // Tabs reach bash as they are (no line editing, no completion).
  t.sh.WriteLine("printf '[%s]\\n' \"a\tb\" \"$TERM\" \"$LC_ALL\" \"$PS1\" \"$-\"");
  ASSERT_TRUE(t.WaitText("]\r\n"));
  t.sh.WriteLine("echo end; exit 4");
  ASSERT_TRUE(t.WaitDone());
  EXPECT_NE(t.out.find("[a\tb]\r\n[dumb]\r\n[C.UTF-8]\r\n[]\r\n"), std::string::npos) << t.out;
  // The word occurs only in the typed lines, so finding it would mean that input was echoed.
  EXPECT_EQ(t.out.find("echo"), std::string::npos) << t.out;
  EXPECT_FALSE(t.sh.IsRunning());
  EXPECT_EQ(t.sh.ExitCode(), 4);
  // The process number goes back to 0 once the shell has ended.
  EXPECT_EQ(t.sh.PID(), 0);
}

struct CommandCase {
  const char* command;
  const char* output;
};

TEST(PtyShell, CommandOutputWithAndWithoutFinalLineEnd) {
  const CommandCase cases[] = {
      {"printf 'a\\nb\\n'", "a\r\nb\r\n"},
      {"printf 'a\\nb'", "a\r\nb"},
      {"echo out; echo err >&2", "out\r\nerr\r\n"},
      {"printf 'progress\\r'", "progress\r"},
  };
  for (const auto& c : cases) {
    Term t(c.command);
    ASSERT_TRUE(t.WaitDone()) << c.command;
    // A missing final line end is not added, and a lone CR, as progress displays send it, passes
    // through unchanged.
    EXPECT_EQ(t.out, c.output) << c.command;
    EXPECT_EQ(t.sh.ExitCode(), 0);
  }
}

TEST(PtyShell, LargeOutputWithoutLoss) {
  Term t("yes 0123456789abcde | head -n 655360");
  ASSERT_TRUE(t.WaitDone(60000));
  // Each line is 15 characters plus CR LF, so 17 bytes, and 11,141,120 bytes in all.
  ASSERT_EQ(t.out.size(), 655360u * 17u);
  // Comparing line by line also finds bytes that were swapped or damaged, which the total size
  // would not show.
  for (std::size_t i = 0; i < t.out.size(); i += 17)
    ASSERT_EQ(t.out.compare(i, 17, "0123456789abcde\r\n"), 0) << "at " << i;
}

TEST(PtyShell, InterruptStopsForegroundCommand) {
  Term t;
  t.sh.WriteLine("sleep 100; echo not-reached");
  // Until exec, the child still has bash's handlers.
  ASSERT_TRUE(WaitFor([&] { return glmtest::HasChild(t.sh.PID(), "sleep"); }));
  ASSERT_TRUE(t.sh.ToolInForeground());
  // Byte 3 is Ctrl-C; the terminal turns it into SIGINT for the foreground process group.
  t.sh.Write("\x03");
  EXPECT_TRUE(WaitFor([&] { return !t.sh.ToolInForeground(); }));
  t.sh.WriteLine("echo alive");
  ASSERT_TRUE(t.WaitText("alive\r\n"));
  // Bash gives up the rest of an interrupted line, so the second command must not have run.
  EXPECT_FALSE(t.Has("not-reached"));
}

TEST(PtyShell, CloseEndsTheWholeSession) {
  Term t;
  // A child with a grandchild, and a job that ignores hang-ups.
  t.sh.WriteLine("nohup sleep 101 >/dev/null 2>&1 & echo job=$!");
  t.sh.WriteLine("sh -c 'sleep 102 & echo grand=$!; sleep 103'");
  ASSERT_TRUE(t.WaitText("grand="));
  // Wait for the line end after the number too, as the digits could arrive in pieces and be parsed
  // too early.
  ASSERT_TRUE(
      WaitFor([&] { return t.out.find("\r\n", t.out.find("grand=")) != std::string::npos; }));
  pid_t job = std::stoi(t.out.substr(t.out.find("job=") + 4));
  pid_t grand = std::stoi(t.out.substr(t.out.find("grand=") + 6));
  // Taken before Close, since PID() no longer names the process afterwards.
  pid_t bash = t.sh.PID();
  ASSERT_FALSE(glmtest::ProcessGone(job));
  ASSERT_FALSE(glmtest::ProcessGone(grand));
  t.sh.Close();
  EXPECT_FALSE(t.sh.IsRunning());
  // Bash must be gone when Close returns; its descendants get a little time.
  EXPECT_TRUE(glmtest::ProcessGone(bash));
  EXPECT_TRUE(
      WaitFor([&] { return glmtest::ProcessGone(job) && glmtest::ProcessGone(grand); }));
  // Close raises no event.
  QCoreApplication::processEvents();
  EXPECT_FALSE(t.completed);
}

TEST(PtyShell, PromptWithoutLineEndArrivesAsPartialChunk) {
  Term t("printf 'Password:'; read -r pw; echo \"len=${#pw}\"");
  ASSERT_TRUE(t.WaitText("Password:"));
  // The prompt must be delivered without waiting for a line end, or a question would never reach
  // the handler.
  EXPECT_EQ(t.chunks.front(), "Password:");
  EXPECT_TRUE(t.sh.WriteAnswerLine("x"));
  ASSERT_TRUE(t.WaitDone());
  // The answer's line end is not echoed either.
  EXPECT_EQ(t.out, "Password:len=1\r\n");
}

// Prompt code as sudo has it: the prompt, then a read of the password with
// or without its own echo switch.
TEST(PtyShell, PasswordNeverAppearsInOutput) {
  const char* kSecret = "Hunter2-s3cret";
  // The three readers leave the echo as it is, switch it off in bash, or switch it off through
  // stty.
  for (const char* reader : {"read -r pw", "read -rs pw", "stty -echo; read -r pw; stty echo"}) {
    Term t;
    // The single quotes keep the interactive bash from expanding ${#pw}; only the inner bash knows
    // the variable.
    t.sh.WriteLine(std::string("bash -c 'printf \"[sudo] Password:\"; ") + reader +
                   "; echo; echo len=${#pw}'");
    ASSERT_TRUE(t.WaitText("Password:")) << reader;
    // WriteAnswerLine refuses while bash itself is in the foreground, so the inner reader has to
    // be there first.
    ASSERT_TRUE(WaitFor([&] { return t.sh.ToolInForeground(); }));
    EXPECT_TRUE(t.sh.WriteAnswerLine(kSecret));
    // The full length shows that the password arrived whole, so its absence from the output is not
    // due to a lost answer.
    ASSERT_TRUE(t.WaitText("len=14")) << reader;
    t.sh.WriteLine("exit");
    ASSERT_TRUE(t.WaitDone());
    EXPECT_EQ(t.out.find(kSecret), std::string::npos) << reader << ": " << t.out;
  }
}

TEST(PtyShell, CommandLineWaitsForBashInForeground) {
  Term t;
  // cat reads the terminal, as sudo's relay does: type-ahead would be lost.
  t.sh.WriteLine("cat; echo cat-ended");
  ASSERT_TRUE(WaitFor([&] { return t.sh.ToolInForeground(); }));
  EXPECT_TRUE(t.sh.WriteCommandLine("echo second"));
  EXPECT_TRUE(t.sh.WriteCommandLine("echo third"));
  // The condition is never true: this just lets events run for 200 ms, time enough for a line sent
  // too early to show.
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(t.sh.PendingCommandLines(), 2u);
  EXPECT_EQ(t.out, "");
  t.sh.Write("\x04");  // end of input for cat
  ASSERT_TRUE(t.WaitText("third\r\n"));
  // Had cat received the held lines, it would have printed them ahead of "cat-ended".
  EXPECT_EQ(t.out, "cat-ended\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(t.sh.PendingCommandLines(), 0u);
}

TEST(PtyShell, CommandLineToIdleBashGoesOut) {
  Term t;
  EXPECT_TRUE(t.sh.WriteCommandLine("echo at-once"));
  ASSERT_TRUE(t.WaitText("at-once\r\n"));
}

TEST(PtyShell, AnswerIsDroppedWhileBashIsInForeground) {
  Term t;
  t.sh.WriteLine("echo ready");
  ASSERT_TRUE(t.WaitText("ready\r\n"));
  EXPECT_FALSE(t.sh.ToolInForeground());
  // Bash would run the answer as a command, so it is dropped and the call returns false.
  EXPECT_FALSE(t.sh.WriteAnswerLine("echo leaked"));
  // Bash runs its input in order, so a leaked answer would have printed before the marker.
  t.sh.WriteLine("echo marker");
  ASSERT_TRUE(t.WaitText("marker\r\n"));
  EXPECT_FALSE(t.Has("leaked"));
  // A shell that does not run takes nothing.
  t.sh.Close();
  EXPECT_FALSE(t.sh.WriteAnswerLine("x"));
  EXPECT_FALSE(t.sh.WriteCommandLine("x"));
}

TEST(PtyShell, HandlerAnswersBeforeTheNextChunk) {
  Term t("for q in 1 2 3; do printf \"Q$q?\"; read -r a; echo \"A$q=$a\"; done");
  t.sh.DataAvailable = [&](sys::Shell& s) {
    std::string chunk = s.ReadAll();
    t.out += chunk;
    // A chunk can hold the previous reply as well, such as "A1=r1" followed by "Q2?". The last Q
    // belongs to the open question, so the digit after it gives the answer "r2".
    auto q = chunk.rfind('Q');
    if (!chunk.empty() && chunk.back() == '?' && q != std::string::npos)
      s.WriteLine("r" + chunk.substr(q + 1, 1));
  };
  ASSERT_TRUE(t.WaitDone());
  EXPECT_EQ(t.out, "Q1?A1=r1\r\nQ2?A2=r2\r\nQ3?A3=r3\r\n");
}

// A handler that runs a nested event loop (a modal dialog) is not entered
// again; what arrives meanwhile is announced after it returns.
TEST(PtyShell, EventsAreNotNested) {
  sys::Shell sh;
  sh.SetMode(2);
  int depth = 0, max_depth = 0, calls = 0;
  bool completed = false, completed_inside = false;
  std::string out;
  std::uint64_t before = 0, after = 0;
  sh.DataAvailable = [&](sys::Shell& s) {
    ++depth;
    max_depth = std::max(max_depth, depth);
    out += s.ReadAll();
    // Only the first call plays the modal dialog; later ones just collect.
    if (calls++ == 0) {
      before = s.BytesReceived();
      // Stays inside the handler until more output has come in and the shell has ended, so both a
      // data event and Completed fall due meanwhile.
      WaitFor([&] { return s.BytesReceived() > before && !s.IsRunning(); });
      after = s.BytesReceived();
      completed_inside = completed;
    }
    --depth;
  };
  sh.Completed = [&](sys::Shell& s) {
    out += s.ReadAll();
    completed = true;
  };
  // The pause makes the second line arrive as output of its own, while the first handler call is
  // still waiting.
  sh.Execute("echo first; sleep 0.2; echo second");
  ASSERT_TRUE(WaitFor([&] { return completed; }));
  EXPECT_EQ(max_depth, 1);
  // Bytes were received during the wait although no event announced them.
  EXPECT_GT(after, before);
  EXPECT_FALSE(completed_inside);
  EXPECT_GE(calls, 2);
  EXPECT_EQ(out, "first\r\nsecond\r\n");
}

TEST(PtyShell, CompletedWhileGrandchildHoldsTerminal) {
  Term t("sleep 100 & echo bg=$!");
  // The background sleep keeps the terminal open for 100 seconds, so finishing within 5 shows that
  // the end of bash decides, not the closing of the terminal.
  ASSERT_TRUE(t.WaitDone(5000));
  EXPECT_EQ(t.sh.ExitCode(), 0);
  pid_t bg = std::stoi(t.out.substr(t.out.find("bg=") + 3));
  kill(bg, SIGKILL);
}

TEST(PtyShell, ResultHoldsWhatReadAllHasNotTaken) {
  sys::Shell sh;
  sh.SetMode(2);
  std::string result;
  bool done = false;
  sh.Completed = [&](sys::Shell& s) {
    // With no DataAvailable handler the output stays in the shell. Result() shows it without
    // taking it; ReadAll() takes it and leaves Result() empty.
    result = s.Result();
    done = true;
  };
  sh.Execute("echo tail-line");
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_EQ(result, "tail-line\r\n");
  EXPECT_EQ(sh.ReadAll(), "tail-line\r\n");
  EXPECT_EQ(sh.Result(), "");
}

TEST(PtyShell, SeveralShellsAtOnce) {
  std::vector<std::unique_ptr<Term>> terms;
  for (int i = 0; i < 4; ++i) terms.push_back(std::make_unique<Term>());
  for (int i = 0; i < 4; ++i)
    terms[i]->sh.WriteLine("sleep 0.2; echo shell" + std::to_string(i) + "; exit");
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(terms[i]->WaitDone());
    // Interactive bash prints "exit" itself when it leaves; this is not an echo of the typed line.
    EXPECT_EQ(terms[i]->out, "shell" + std::to_string(i) + "\r\nexit\r\n");
  }
}

TEST(PtyShell, HandlersMayThrowOrDestroyTheShell) {
  auto sh = std::make_unique<sys::Shell>();
  sh->SetMode(2);
  int data_events = 0;
  bool completed = false;
  sh->DataAvailable = [&](sys::Shell&) {
    ++data_events;
    // An exception from a handler must not keep Completed from arriving.
    throw std::runtime_error("handler fault");
  };
  sh->Completed = [&](sys::Shell&) {
    // Set before the reset, because destroying the shell also destroys this handler with its
    // captures.
    completed = true;
    sh.reset();
  };
  sh->Execute("echo a; sleep 0.1; echo b");
  ASSERT_TRUE(WaitFor([&] { return completed; }));
  EXPECT_FALSE(sh);
  // Both lines may come in one event, so only one is certain.
  EXPECT_GE(data_events, 1);
}

TEST(PtyShell, ExecuteAgainRestartsTheShell) {
  Term t;
  pid_t first = t.sh.PID();
  t.sh.Execute("bash");
  // The second Execute ends the running shell before it returns.
  EXPECT_TRUE(glmtest::ProcessGone(first));
  EXPECT_NE(t.sh.PID(), first);
  t.sh.WriteLine("echo second-run");
  ASSERT_TRUE(t.WaitText("second-run\r\n"));
}

}  // namespace

namespace {

// Debian's sudo relays the terminal into a pty of its own while its command
// runs and swallows what is typed ahead; held command lines must survive it.
TEST(PtyShell, CommandLinesSurviveRealSudo) {
  if (geteuid() != 0) GTEST_SKIP() << "runs sudo as root (no password)";
  Term probe("command -v sudo");
  ASSERT_TRUE(probe.WaitDone());
  // The command prints the path of sudo, or nothing where it is not installed.
  if (probe.out.empty()) GTEST_SKIP() << "no sudo";
  Term t;
  for (int i = 1; i <= 5; ++i) {
    std::string marker = "step" + std::to_string(i);
    t.sh.WriteCommandLine("sudo sleep 0.2;echo " + marker);
    // The queue's habit: the next line is written as soon as output appears.
    ASSERT_TRUE(WaitFor([&] { return t.sh.ToolInForeground() || t.Has(marker); }));
  }
  ASSERT_TRUE(t.WaitText("step5\r\n", 20000)) << t.out;
  // Each marker appears once and in order: no line was swallowed by sudo, and none was sent twice.
  EXPECT_EQ(t.out, "step1\r\nstep2\r\nstep3\r\nstep4\r\nstep5\r\n");

  // Answers reach a tool that runs under sudo.
  t.sh.WriteCommandLine("sudo head -n 1; echo head-ended");
  ASSERT_TRUE(WaitFor([&] { return t.sh.ToolInForeground(); }));
  ASSERT_TRUE(WaitFor([&] { return glmtest::HasChild(t.sh.PID(), "sudo"); }));
  // A plain pause of 100 ms: seeing sudo does not yet mean that head is reading below it.
  WaitFor([] { return false; }, 100);
  EXPECT_TRUE(t.sh.WriteAnswerLine("the-answer"));
  ASSERT_TRUE(t.WaitText("head-ended\r\n")) << t.out;
  EXPECT_NE(t.out.find("step5\r\nthe-answer\r\nhead-ended\r\n"), std::string::npos) << t.out;
}

}  // namespace

namespace {

TEST(PtyShell, FailedStartStillCompletes) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // dup returns the lowest free descriptor. If that is 7, a limit of 7 allows only 0 to 6, all of
  // them in use, so opening a terminal must fail.
  int probe = dup(0);
  ASSERT_GE(probe, 0);
  close(probe);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(probe);  // no descriptor left for a terminal
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  sys::Shell sh;
  sh.SetMode(2);
  bool completed = false;
  sh.Completed = [&](sys::Shell&) { completed = true; };
  sh.Execute("bash");
  // Put the limit back before the waiting below, which may need descriptors of its own.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(sh.IsRunning());
  EXPECT_FALSE(completed);  // not inside Execute
  ASSERT_TRUE(WaitFor([&] { return completed; }));
  // 127 is the status shells use for a command that could not be started.
  EXPECT_EQ(sh.ExitCode(), 127);
}

}  // namespace
