#include "privileged/gAuthenticatedShell.h"

#include <utility>

#include "foundation/SharedGlobals.h"
#include "framework/cooperative.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "framework/window.h"
#include "privileged/PreferencesModule.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/SudoPrompt.h"
#include "privileged/gAuthenticateWindow.h"

namespace g = gBrambletideGlobals1;
using PrivilegedServices::Log;

namespace {

// The marker that follows a command stopped at a foreign prompt.
constexpr const char* kStoppedNext = "STOPPEDNEXT";

// Set for a scope; cleared on leaving it however it ends, unless a handler
// destroyed the shell (and the flag with it) meanwhile.
class ScopedFlag {
 public:
  ScopedFlag(bool& flag, std::shared_ptr<bool> alive) : flag_(flag), alive_(std::move(alive)) {
    flag_ = true;
  }
  ~ScopedFlag() {
    if (*alive_) flag_ = false;
  }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  std::shared_ptr<bool> alive_;
};

bool TailEquals(const std::string& line, std::string_view tail) {
  return line.size() >= tail.size() &&
         fw::Equals(std::string_view(line).substr(line.size() - tail.size()), tail);
}

}  // namespace

gAuthenticatedShell::gAuthenticatedShell()
    : alive_(std::make_shared<bool>(true)),
      foreign_(
          *this, [this] { return buffer.String(); }, [this] { return nonce_; }) {
  foreign_.Found = [this](const std::string& printed) { ForeignPromptFound(printed); };
  foreign_.Holding = [this] { return asking_; };
}

gAuthenticatedShell::~gAuthenticatedShell() {
  *alive_ = false;
}

bool gAuthenticatedShell::CheckLine(const sys::ElfData& line, const sys::ElfData& marker) {
  int at = line.InStr(marker);
  return at == 1 || at == 2;
}

void gAuthenticatedShell::Initialise() {
  if (IsRunning()) KillYourself();
  buffer = sys::ElfData();
  ++cleared_;
  nonce_ = SudoPrompt::NewNonce();
  stopped_ = false;
  SetMode(2);
  Execute("bash");
  WriteCommandLine("export PS1=\"\"");
  WriteCommandLine(SudoPrompt::ExportLine(nonce_));
  WriteCommandLine(
      g::gSudo + "echo AUTHENTICATED ; sudo -k ; echo AUTHENTIKILL ; echo PROCESSEDAUTHENTICATION");
  foreign_.Arm();
}

// sudo waits at a prompt of its own (not the nonce'd password prompt): the
// password is never typed into it. The command is interrupted and the user
// told; without an accepted password the queue cannot go on at all.
void gAuthenticatedShell::ForeignPromptFound(const std::string& printed) {
  auto alive = alive_;
  Log("sudo asked something that cannot be answered: " + printed);
  if (passaccepted) {
    stopped_ = true;
    Write("\x03");
    WriteCommandLine(std::string("echo ") + kStoppedNext);
  } else {
    failed = true;
    KillYourself();
    if (!*alive) return;
  }
  PrivilegedServices::Global_Dialog(ForeignPrompt::Message(printed));
}

void gAuthenticatedShell::Tickle() {
  WriteCommandLine("echo DONEXT");
}

bool gAuthenticatedShell::WriteLine(std::string_view text) {
  if (sys::Shell::WriteAnswerLine(text)) return true;
  Log("Answer dropped, no tool is running: " + std::string(text));
  return false;
}

bool gAuthenticatedShell::WriteCommandLine(std::string_view text) {
  return sys::Shell::WriteCommandLine(text);
}

void gAuthenticatedShell::KillYourself() {
  auto alive = alive_;
  foreign_.Disarm();
  stopped_ = false;
  buffer = sys::ElfData();
  injected_.clear();
  ++cleared_;
  if (!killing) {
    while (IsRunning()) {
      killing = true;
      ReadAll();
      buffer = sys::ElfData();
      // The interrupt reaches the tool in the foreground whatever its user;
      // closing the terminal then hangs up the whole session, and bash is reaped.
      Write("\x03");
      Close();
      killing = false;
      fw::YieldToFramework();
      if (!*alive) return;
    }
  }
  Event_Done();
}

void gAuthenticatedShell::Event_DataAvailable() {
  ProcessData();
}

void gAuthenticatedShell::Event_Completed() {
  auto alive = alive_;
  foreign_.Disarm();
  ProcessData();
  if (!*alive) return;
  // A kill raises Done itself.
  if (!killing) Event_Done();
}

void gAuthenticatedShell::Event_GotLine(const sys::ElfData& line) {
  if (GotLine) GotLine(*this, line);
}

void gAuthenticatedShell::Event_Done() {
  if (Done) Done(*this);
}

void gAuthenticatedShell::Event_ReadyToStart() {
  if (ReadyToStart) ReadyToStart(*this);
}

void gAuthenticatedShell::ProcessOutput(std::string_view text) {
  injected_.append(text);
  ProcessData();
}

std::string gAuthenticatedShell::TakeOutput() {
  std::string out = std::move(injected_);
  injected_.clear();
  return out + ReadAll();
}

void gAuthenticatedShell::ProcessData() {
  // The password dialog runs a nested loop; output handled meanwhile would
  // cut lines from the buffer under the line being handled.
  if (inProcess_) {
    reprocess_ = true;
    return;
  }
  auto alive = alive_;
  // Cleared however handling ends (a rule that throws, a killed fibre), so
  // the queue never stops listening.
  const ScopedFlag reentry(inProcess_, alive);
  const std::uint64_t start = cleared_;
  do {
    reprocess_ = false;
    buffer.Append(TakeOutput());
    int u = buffer.InByte(13);
    while (u > 0) {
      sys::ElfData line = buffer.Left(u - 1);
      Log("### " + line.String());
      if (foreign_.Armed()) foreign_.NoteLine(line.String());
      const std::uint64_t before = cleared_;
      HandleLineOnce(line);
      if (!*alive) return;
      if (cleared_ != before) break;  // KillYourself emptied the buffer
      buffer = buffer.Mid(u + 1);
      buffer.Append(TakeOutput());
      u = buffer.InByte(13);
    }
    if (cleared_ != start) break;
    if (SudoPrompt::IsPrompt(buffer.String(), nonce_)) {
      AnswerPrompt();
      if (!*alive) return;
      if (cleared_ != start) break;
    }
  } while (reprocess_ || BytesAvailable() > 0 || !injected_.empty());
}

// A rule or an owner's handler that throws costs that line only: the error
// goes to the unhandled-error hook and the next line is handled as usual.
void gAuthenticatedShell::HandleLineOnce(const sys::ElfData& line) {
  try {
    HandleLine(line);
  } catch (...) {
    fw::detail::RethrowIfFibreUnwind();
    fw::detail::ReportUnhandled();
  }
}

bool gAuthenticatedShell::MayOpenDialog() const {
  return !g::gDoQuit && !g::gAuthenticating;
}

// sudo waits at our prompt meanwhile: that is no foreign question.
void gAuthenticatedShell::OpenDialog() {
  g::gAuthenticating = true;
  const ScopedFlag asking(asking_, alive_);
  if (PasswordDialogHook)
    PasswordDialogHook();
  else
    fw::New<gAuthenticateWindow>();
}

void gAuthenticatedShell::WritePrefs() {
  if (WritePrefsHook)
    WritePrefsHook();
  else
    PreferencesModule::Global_WritePrefs();
}

void gAuthenticatedShell::AnswerPrompt() {
  foreign_.OurPrompt();
  Log("Password sent");
  buffer = sys::ElfData();
  if (!g::Global_IsNoPassword(g::gRootPass)) {
    WriteLine(g::gRootPass.View());
    return;
  }
  // No password held: ask for one instead of sending the sentinel as a
  // failed login attempt.
  auto alive = alive_;
  if (MayOpenDialog()) {
    const auto received = BytesReceived();
    OpenDialog();
    if (!*alive) return;
    if (!g::Global_IsNoPassword(g::gRootPass)) {
      // Only while sudo still waits: a late answer would be typed into bash.
      if (BytesReceived() == received && IsRunning()) WriteLine(g::gRootPass.View());
      return;
    }
  }
  failed = true;
  KillYourself();
}

void gAuthenticatedShell::SendNext() {
  const fw::Text next = commandslist.front();
  Log(next);
  commandslist.erase(commandslist.begin());
  WriteCommandLine(next + ";echo DONEXT");
  foreign_.Arm();
}

void gAuthenticatedShell::HandleLine(const sys::ElfData& line) {
  auto alive = alive_;
  const std::string& text = line.String();
  if (CheckLine(line, "Sorry, try again.")) {
    foreign_.OurPrompt();  // sudo's reply to our answer; our prompt follows
    passaccepted = true;
    g::gRootPass = g::kNoPassword;
    WritePrefs();
    if (MayOpenDialog()) {
      OpenDialog();
      if (!*alive) return;
    }
    if (g::Global_IsNoPassword(g::gRootPass)) {
      failed = true;
      KillYourself();
    }
    return;
  }
  if (CheckLine(line, "AUTHENTIKILL") && !passaccepted) {
    g::gRootPass = g::kNoPassword;
    WritePrefs();
    if (MayOpenDialog()) OpenDialog();
    return;
  }
  if (CheckLine(line, "AUTHENTICATED") || TailEquals(text, "$ AUTHENTICATED")) {
    Log("IT WAS AUTHENTICATED");
    passaccepted = true;
    if (commandslist.empty())
      Event_ReadyToStart();
    else
      SendNext();
    return;
  }
  // After a command stopped at a foreign prompt: bash may or may not have
  // run the rest of its line, so its own marker is skipped and ours counts.
  const bool stoppedNext = CheckLine(line, kStoppedNext) || TailEquals(text, "$ STOPPEDNEXT");
  if (stoppedNext) stopped_ = false;
  if (stoppedNext || CheckLine(line, "DONEXT") || TailEquals(text, "$ DONEXT")) {
    if (stopped_) return;
    if (!commandslist.empty()) {
      SendNext();
    } else {
      foreign_.Disarm();
      if (IsRunning())
        WriteCommandLine(std::string("echo ALLDONE") +
                         (KillWhenDone ? g::gSudoKill : std::string()));
    }
    return;
  }
  if (text.find("is not in the sudoers file") != std::string::npos) {
    failed = true;
    KillYourself();
    if (!*alive) return;
    PrivilegedServices::Global_Dialog(PrivilegedServices::kNoSudoRights);
    g::gDoQuit = true;
    PrivilegedServices::QuitApplication();
    return;
  }
  Event_GotLine(sys::ElfData(fw::Trim(text)));
}
