// The queue's line rules, its marker test and the prompt test, driven by
// recorded output (no terminal).
#include <gtest/gtest.h>

#include <set>

#include "privileged/SudoPrompt.h"
#include "privileged_test_support.h"

using namespace privtest;

// CheckLine accepts a marker only where its first occurrence starts at offset 0 or 1. The one
// spare byte is for the LF left over when a CR LF line end is cut at its CR, so "\nDONEXT" counts
// while "xyAUTHENTICATED", at offset 2, does not. This keeps a command line shown by the terminal
// from passing for the marker it will print later.
TEST(CheckLine, MarkerAtByteOneOrTwoOnly) {
  struct Case {
    const char* line;
    const char* marker;
    bool expected;
  } cases[] = {
      {"AUTHENTICATED", "AUTHENTICATED", true},
      {"\nAUTHENTICATED", "AUTHENTICATED", true},
      {"xyAUTHENTICATED", "AUTHENTICATED", false},
      {"\nPROCESSEDAUTHENTICATION", "AUTHENTICATED", false},
      {"sudo echo AUTHENTICATED ; sudo -k", "AUTHENTICATED", false},
      {"\nSorry, try again.", "Sorry, try again.", true},
      {"\nDONEXT", "DONEXT", true},
      {"sudo ls;echo DONEXT", "DONEXT", false},
      {"", "DONEXT", false},
      {"\n", "AUTHENTIKILL", false},
      // The first occurrence decides.
      {"abDONEXT DONEXT", "DONEXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gAuthenticatedShell::CheckLine(c.line, c.marker), c.expected)
        << "line [" << c.line << "] marker " << c.marker;
}

// The nonce goes unquoted into the export line, so it may hold only letters and digits, which bash
// takes literally.
TEST(SudoPrompt, NonceIsLongRandomAndPlain) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string n = SudoPrompt::NewNonce();
    // At 5.95 bits a letter, 128 bits need at least 22 letters, since 21 give just under 125.
    ASSERT_GE(n.size() * 5.95, 128.0) << n;  // log2(62) bits per letter
    for (char c : n) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << n;
    seen.insert(n);
  }
  // A repeated nonce would be merged by the set and leave fewer than 50 entries.
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(SudoPrompt::ExportLine("Ab1"), "export SUDO_PROMPT=Ab1Password:");
}

// The text must end in exactly the nonce and "Password:". What comes before is free, so sudo's
// lecture does no harm, but one trailing blank, a lower-case p or a single wrong nonce letter
// rules the prompt out.
TEST(SudoPrompt, OnlyTheNoncePromptAtTheEndCounts) {
  const std::string nonce = "N0nceN0nceN0nceN0nceN0nceN0nce12";
  struct Case {
    std::string tail;
    bool expected;
  } cases[] = {
      {nonce + "Password:", true},
      {"\n" + nonce + "Password:", true},
      {"lecture text\r\n" + nonce + "Password:", true},
      {"Password:", false},
      {"\nPassword:", false},
      {"[sudo] password for ann: ", false},
      {nonce + "Password: ", false},
      {nonce + "password:", false},
      {"X" + nonce.substr(1) + "Password:", false},
      {nonce.substr(1) + "Password:", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SudoPrompt::IsPrompt(c.tail, nonce), c.expected) << "[" << c.tail << "]";
  // With an empty nonce a plain "Password:" from any tool would match, so an empty nonce must
  // match nothing.
  EXPECT_FALSE(SudoPrompt::IsPrompt("Password:", ""));
}

namespace {

// The rows below fill this struct by position and leave out trailing fields that keep their
// defaults. A new field belongs at the end, or every longer row shifts.
struct RuleCase {
  const char* name;
  std::vector<std::string> chunks;
  int queued = 0;  // commands in the queue before
  bool dialogGivesPassword = false;
  bool authenticating = false;  // a dialog is already open elsewhere
  // Expected:
  std::vector<std::string> lines;
  int ready = 0;
  // The default means nothing was taken from the queue. An explicit 0 means it must be empty, as
  // when one queued command is sent by AUTHENTICATED.
  int left = -1;  // commands left (-1: as queued)
  int dialogs = 0;
  int prefs = 0;
  bool failed = false;
  bool passaccepted = false;
  int done = 0;
  int messages = 0;
};

class QueueRules : public PrivilegedTest {};

}  // namespace

TEST_F(QueueRules, Table) {
  // Holds every handshake marker, yet must come out as an ordinary line: the first AUTHENTICATED
  // starts at offset 10, behind "sudo echo ".
  const std::string handshake =
      "sudo echo AUTHENTICATED ; sudo -k ; echo AUTHENTIKILL ; echo PROCESSEDAUTHENTICATION";
  const RuleCase cases[] = {
      {"marker after LF sends the head",
       {"\nAUTHENTICATED\r"},
       1,
       false,
       false,
       {},
       0,
       0,
       0,
       0,
       false,
       true},
      {"marker at byte 3 is a line", {"xyAUTHENTICATED\r"}, 1, false, false, {"xyAUTHENTICATED"}},
      {"marker behind a prompt",
       {"bash-5.2$ AUTHENTICATED\r"},
       1,
       false,
       false,
       {},
       0,
       0,
       0,
       0,
       false,
       true},
      {"processed is not authenticated",
       {"\nPROCESSEDAUTHENTICATION\r"},
       1,
       false,
       false,
       {"PROCESSEDAUTHENTICATION"}},
      {"the shown handshake starts nothing", {handshake + "\r"}, 1, false, false, {handshake}},
      {"empty queue is ready", {"\nAUTHENTICATED\r"}, 0, false, false, {}, 1, 0, 0, 0, false, true},
      {"authentikill after acceptance is a line",
       {"\nAUTHENTICATED\r\nAUTHENTIKILL\r"},
       0,
       false,
       false,
       {"AUTHENTIKILL"},
       1,
       0,
       0,
       0,
       false,
       true},
      {"authentikill first opens the dialog",
       {"\nAUTHENTIKILL\r"},
       1,
       false,
       false,
       {},
       0,
       -1,
       1,
       1},
      {"rejected, dialog gives a password",
       {"\nSorry, try again.\r"},
       1,
       true,
       false,
       {},
       0,
       -1,
       1,
       1,
       false,
       true},
      {"rejected, dialog cancelled",
       {"\nSorry, try again.\r"},
       1,
       false,
       false,
       {},
       0,
       -1,
       1,
       1,
       true,
       true,
       1},
      {"rejected while another dialog is open",
       {"\nSorry, try again.\r"},
       1,
       false,
       true,
       {},
       0,
       -1,
       0,
       1,
       true,
       true,
       1},
      {"rest of the output dropped after a kill",
       {"\nSorry, try again.\r\nAUTHENTICATED\r"},
       0,
       false,
       false,
       {},
       0,
       0,
       1,
       1,
       true,
       true,
       1},
      {"no sudo rights, text before the phrase",
       {"\nsudo: ann is not in the sudoers file.  This incident will be reported.\r"},
       1,
       false,
       false,
       {},
       0,
       -1,
       0,
       0,
       true,
       false,
       1,
       1},
      {"donext sends the next", {"\nDONEXT\r"}, 2, false, false, {}, 0, 1},
      {"donext behind a prompt", {"$ DONEXT\r"}, 1, false, false, {}, 0, 0},
      {"a queued line shown by the terminal",
       {"sudo ls;echo DONEXT\r"},
       1,
       false,
       false,
       {"sudo ls;echo DONEXT"}},
      {"sudo's own warnings pass through",
       {"\nsudo: unable to resolve host box: Name or service not known\r"},
       0,
       false,
       false,
       {"sudo: unable to resolve host box: Name or service not known"}},
      {"an empty line", {"\n\r"}, 0, false, false, {""}},
      {"trimmed tool output", {"\n  tool output \t\r"}, 0, false, false, {"tool output"}},
      {"a line split over chunks is handled once",
       {"\nAUTH", "ENTICATED\r", "\n"},
       0,
       false,
       false,
       {},
       1,
       0,
       0,
       0,
       false,
       true},
      {"no CR, no line", {"\nALLDONE"}, 0, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Handling a rejection overwrites the password and may set the quit flag, so each row has to
    // start from the same shared values.
    g::gRootPass = kPassword;
    g::gDoQuit = false;
    g::gAuthenticating = c.authenticating;
    prefsWrites = 0;
    messages.clear();
    quits = 0;
    int dialogs = 0;
    // Recorded inside the hook, because the hook clears the flag before it returns and a later
    // check would always see false.
    bool flagWhileOpen = false;
    // Stands in for the modal dialog. Leaving gRootPass alone plays a cancel, and the flag has to
    // be cleared here as the real dialog's end would be seen by the queue. It captures this row's
    // locals, so it is set anew for each row.
    gAuthenticatedShell::PasswordDialogHook = [&] {
      ++dialogs;
      flagWhileOpen = g::gAuthenticating;
      if (c.dialogGivesPassword) g::gRootPass = "typed";
      g::gAuthenticating = false;
    };
    RecordingQueue q;
    for (int i = 0; i < c.queued; ++i) q.sh.commandslist.push_back("sudo cmd" + std::to_string(i));
    // Chunks go in one at a time because a line counts only once its CR has arrived: "\nAUTH"
    // alone does nothing, and "ENTICATED\r" completes the marker.
    for (const auto& chunk : c.chunks) q.sh.ProcessOutput(chunk);
    EXPECT_EQ(q.lines, c.lines);
    EXPECT_EQ(q.ready, c.ready);
    EXPECT_EQ(static_cast<int>(q.sh.commandslist.size()), c.left < 0 ? c.queued : c.left);
    EXPECT_EQ(dialogs, c.dialogs);
    if (dialogs) {
      EXPECT_TRUE(flagWhileOpen);
    }
    EXPECT_EQ(prefsWrites, c.prefs);
    EXPECT_EQ(q.sh.failed, c.failed);
    EXPECT_EQ(q.sh.passaccepted, c.passaccepted);
    EXPECT_EQ(q.done, c.done);
    EXPECT_EQ(static_cast<int>(messages.size()), c.messages);
    if (c.messages) {
      EXPECT_EQ(messages[0],
                "This operation requires admin access. You are currently logged into this computer "
                "using an account with no admin privileges. Please use a different account or "
                "contact your administrator.");
      EXPECT_TRUE(g::gDoQuit);
      EXPECT_EQ(quits, 1);
    }
    // The queue replaces a rejected password with the no-password value before asking, so after a
    // cancel, or with no dialog at all, the old one must not still be held.
    if (c.prefs) {
      EXPECT_TRUE(c.dialogGivesPassword ? g::gRootPass == "typed"
                                        : g::Global_IsNoPassword(g::gRootPass));
    }
  }
}

// Done is raised on every call, even with no bash started, so an owner waiting for it is not left
// hanging.
TEST_F(QueueRules, KillYourselfWithoutShellStillRaisesDone) {
  RecordingQueue q;
  q.sh.KillYourself();
  q.sh.KillYourself();
  EXPECT_EQ(q.done, 2);
  EXPECT_FALSE(q.sh.IsRunning());
}

TEST_F(QueueRules, LogHasLinesButNeverThePassword) {
  RecordingQueue q;
  // Queued so that AUTHENTICATED has a command to send, whose text must then show up in the log.
  q.sh.commandslist.push_back("sudo echo x");
  q.sh.ProcessOutput(std::string("\nthe tool said ") + kPassword + "\r\nAUTHENTICATED\r");
  const std::string log = Log();
  EXPECT_NE(log.find("### \nthe tool said [password]"), std::string::npos) << log;
  EXPECT_NE(log.find("IT WAS AUTHENTICATED"), std::string::npos);
  EXPECT_NE(log.find("sudo echo x"), std::string::npos);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
}

// However short, the password becomes one fixed token wherever it stands in
// output, and the queue's own texts keep their letters.
TEST_F(QueueRules, LogMasksThePasswordWholeWhateverItsLength) {
  for (const std::string pass : {"A", "Ab", "twenty-chars-secret!"}) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(pass.size() == 1 || pass.size() == 2 || pass.size() == 20);
    g::gRootPass = pass;
    // All rows share one log file, so only the part written from here on may be searched; an
    // earlier row's entries would otherwise satisfy the checks.
    const std::size_t from = Log().size();
    RecordingQueue q;
    q.sh.ProcessOutput("\n<" + pass + "> and " + pass + pass + " end\r\nAUTHENTICATED\r");
    const std::string log = Log().substr(from);
    EXPECT_NE(log.find("### \n<[password]> and [password][password] end"), std::string::npos)
        << log;
    // The password "A" also occurs in this text. Masking the finished log entry instead of just
    // the output would turn it into "IT W[password]S" and so on.
    EXPECT_NE(log.find("IT WAS AUTHENTICATED"), std::string::npos) << log;
    EXPECT_EQ(PrivilegedServices::MaskPassword("x" + pass + "y"), "x[password]y");
    // Nothing left over that would give away its length.
    EXPECT_EQ(log.find("*"), std::string::npos) << log;
  }
}

TEST_F(QueueRules, OutputArrivingWhileTheDialogIsOpenIsHandledOnceAfterIt) {
  RecordingQueue q;
  q.sh.commandslist = {"sudo a"};
  int readyWhileOpen = -1;
  // Runs inside the outer ProcessOutput call, so the call below re-enters it and may only store
  // its text for later.
  gAuthenticatedShell::PasswordDialogHook = [&] {
    // The nested loop delivers more output of the same shell.
    q.sh.ProcessOutput("\nAUTHENTICATED\r\nafter\r");
    // Holds the number of commands still queued, not the ready count. Handling AUTHENTICATED at
    // once would have sent "sudo a" and made it 0; -1 would mean the dialog never opened.
    readyWhileOpen = static_cast<int>(q.sh.commandslist.size());
    g::gRootPass = "typed";
    g::gAuthenticating = false;
  };
  q.sh.ProcessOutput("\nSorry, try again.\r");
  EXPECT_EQ(readyWhileOpen, 1) << "nothing handled under the line being handled";
  EXPECT_TRUE(q.sh.commandslist.empty()) << "handled after the dialog";
  // The stored text is kept because a password was typed. After a cancelled dialog the queue fails
  // and drops the rest, as a row of the table shows.
  EXPECT_EQ(q.lines, (std::vector<std::string>{"after"}));
  EXPECT_FALSE(q.sh.failed);
}
