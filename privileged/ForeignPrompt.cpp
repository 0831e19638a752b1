/*
 * Polls a shell on a timer to tell when sudo is stuck at a question that is not the application's
 * own. Arm starts a watch, NoteLine and OurPrompt feed it what was printed, and Check compares the
 * shell's state from tick to tick. Changed output or a failed test restarts the quiet period; once
 * the period is complete, Found gets the collected text, and fired_ blocks further reports until
 * the next Arm.
 */
#include "privileged/ForeignPrompt.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "framework/errors.h"
#include "framework/text.h"
#include "framework/timer.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/SudoPrompt.h"
#include "system/pty_process.h"
#include "system/shell.h"

namespace {
constexpr std::size_t kKeep = 1000;  // bytes of output kept for the message
constexpr int kPeriodMs = 500;
}  // namespace

ForeignPrompt::ForeignPrompt(sys::Shell& shell, std::function<std::string()> tail,
                             std::function<std::string()> nonce)
    : shell_(shell),
      tail_(std::move(tail)),
      nonce_(std::move(nonce)),
      timer_(std::make_shared<fw::Timer>()) {
  timer_->Period(kPeriodMs);
  timer_->onAction = [this](fw::Timer&) { fw::CatchAll([&] { Check(); }); };
}

// The callback captures this, so it is removed before the timer is stopped.
ForeignPrompt::~ForeignPrompt() {
  timer_->onAction = nullptr;
  timer_->Mode(0);
}

void ForeignPrompt::Arm() {
  lines_.clear();
  fired_ = false;
  fresh_ = false;
  waiting_ = false;
  const auto quarter = static_cast<int>(Quiet.count() / 4);
  // Four looks fit into one quiet period: 2000 ms gives 500. A Quiet of 40 ms would give 10, which
  // is raised to 20.
  timer_->Period(std::clamp(quarter, 20, kPeriodMs));
  timer_->Mode(2);
}

void ForeignPrompt::Disarm() {
  timer_->Mode(0);
  waiting_ = false;
  lines_.clear();
}

bool ForeignPrompt::Armed() const {
  return timer_->Mode() != 0;
}

void ForeignPrompt::NoteLine(std::string_view line) {
  const std::string trimmed = fw::Trim(std::string(line));
  // Blank lines are stored but do not count as something sudo said.
  if (!trimmed.empty()) fresh_ = true;
  lines_.append(trimmed);
  lines_ += '\n';
  // The oldest bytes go first, so the text nearest to the question survives.
  if (lines_.size() > kKeep) lines_.erase(0, lines_.size() - kKeep);
}

void ForeignPrompt::OurPrompt() {
  fresh_ = false;
  waiting_ = false;
  // Taking the current byte count keeps our own prompt from looking like new output at the next
  // check.
  received_ = shell_.BytesReceived();
}

bool ForeignPrompt::OnlySudoAsking(int group) {
  if (group <= 0) return false;
  // Reading one small file rules out most groups before the whole process table is needed.
  std::ifstream comm("/proc/" + std::to_string(group) + "/comm");
  std::string leader;
  if (!std::getline(comm, leader) || leader != "sudo") return false;
  const auto table = sys::ProcessTable();
  std::set<pid_t> members;
  for (const auto& p : table) {
    if (p.group != group) continue;
    if (p.command != "sudo") return false;
    members.insert(p.pid);
  }
  // The group may have ended between the two reads; an empty group is not asking.
  if (members.empty()) return false;
  for (const auto& p : table)
    if (members.count(p.ppid)) return false;  // the command (or sudo's monitor) runs
  return true;
}

std::string ForeignPrompt::Message(const std::string& printed) {
  return "sudo asked a question that " + PrivilegedServices::kApplication_Name() +
         " cannot answer, so the command was stopped. sudo printed:\n\n" + printed;
}

void ForeignPrompt::Check() {
  using Clock = std::chrono::steady_clock;
  if (fired_ || !shell_.IsRunning()) return;
  const auto now = Clock::now();
  const std::uint64_t received = shell_.BytesReceived();
  const std::string tail = tail_();
  const pid_t fg = shell_.ForegroundGroup();
  // Cheap tests first: the process table is read only while all is quiet.
  const bool spoke = fresh_ || !fw::Trim(tail).empty();
  // A foreground group equal to the shell's own number means that no command holds the terminal.
  const bool asking = spoke && fg > 0 && fg != shell_.PID() && received == received_ &&
                      shell_.PendingInput() == 0 && !(Holding && Holding()) &&
                      !SudoPrompt::IsPrompt(tail, nonce_()) && OnlySudoAsking(fg);
  if (!asking || !waiting_ || received != received_) {
    // The first tick that passes only starts the clock. If it comes at 0 ms and nothing changes,
    // the tick at 2000 ms is the first to get past the Quiet test.
    waiting_ = asking;
    received_ = received;
    since_ = now;
    return;
  }
  if (now - since_ < Quiet) return;
  fired_ = true;
  std::string printed = lines_ + fw::Trim(tail);
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == ' ')) printed.pop_back();
  if (Found) Found(printed);
}
