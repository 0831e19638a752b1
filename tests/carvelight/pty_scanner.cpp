/*
 * Starts a program on a pseudo-terminal and holds a line-by-line dialogue with it. Output read
 * from master_ gathers in buf_; ReadLine cuts it into lines, records each in all_ and has it
 * checked before the caller sees it. Faults pile up in faults_ without stopping the exchange, so a
 * caller has to look at them afterwards. Until, AwaitPrompt and Run build the prompt-and-answer
 * order on ReadLine and WriteLine. AliveAfter and Wait share exited_ and status_, because a child
 * can be reaped just once.
 */
#include "pty_scanner.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

#include "carvetell/line_safety.h"
#include "carvetell/result_line.h"

PtyScanner::PtyScanner(const std::string& binary, const std::map<std::string, std::string>& env) {
  pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // A canonical terminal as the privileged shell's, without the echo.
    struct termios t {};
    tcgetattr(0, &t);
    // With echo left on, each line written would come back as output and be checked as if the
    // scanner had said it.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(0, TCSANOW, &t);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
}

PtyScanner::~PtyScanner() {
  // Once reaped, the pid may belong to another process, so it must not be killed here.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyScanner::ReadLine(std::string* line, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is searched before the clock is read, so lines that arrived together are handed
    // out even when no time is left.
    std::size_t nl = buf_.find('\n');
    if (nl != std::string::npos) {
      *line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      all_.push_back(*line);
      Check(*line);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p {
      master_, POLLIN, 0
    };
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char tmp[65536];
    ssize_t n = read(master_, tmp, sizeof tmp);
    if (n <= 0) return false;  // EIO once the child has gone
    buf_.append(tmp, static_cast<std::size_t>(n));
  }
}

void PtyScanner::WriteLine(const std::string& line) {
  std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(master_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to the terminal failed");
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::string> PtyScanner::Until(const std::string& want,
                                           std::chrono::milliseconds timeout) {
  std::vector<std::string> before;
  std::string line;
  // The timeout starts afresh for each line, so the whole wait can last longer than one timeout.
  while (ReadLine(&line, timeout)) {
    if (line == want) return before;
    before.push_back(line);
  }
  faults_.push_back("no line \"" + want + "\" came");
  return before;
}

void PtyScanner::AwaitPrompt() {
  // The prompt that ended the last Run is already consumed; waiting for it again would run into
  // the timeout and record a fault.
  if (all_.empty() || all_.back() != "Carvetell,prompt:") Until("Carvetell,prompt:");
}

std::vector<std::string> PtyScanner::Run(const std::string& option, const std::string& source) {
  AwaitPrompt();
  WriteLine(option);
  auto pre = Until("Carvetell,SourceFile,prompt:");
  for (auto& l : pre) faults_.push_back("before the source prompt: " + l);
  WriteLine(source);
  return Until("Carvetell,prompt:");
}

bool PtyScanner::AliveAfter(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      return false;
    }
    usleep(10000);
  }
  return true;
}

void PtyScanner::Signal(int sig) {
  kill(pid_, sig);
}

void PtyScanner::CloseInput() {
  close(master_);
  // The -1 keeps the destructor from closing the descriptor twice and makes Wait sleep instead of
  // reading.
  master_ = -1;
}

int PtyScanner::Wait(std::chrono::milliseconds timeout) {
  if (exited_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      return status_;
    }
    // Keep the terminal drained so the child never blocks on output.
    if (master_ >= 0) {
      std::string line;
      ReadLine(&line, std::chrono::milliseconds(10));
    } else {
      usleep(10000);
    }
  }
  return -1;
}

void PtyScanner::Check(const std::string& line) {
  std::string fault = GrammarFault(line);
  if (!fault.empty()) faults_.push_back(fault + ": " + line);
}

std::string GrammarFault(const std::string& line) {
  using carvetell::Classify;
  using carvetell::LineKind;
  // Checked first, since a line can fit a pattern below and still be unsafe:
  // "Carvetell,0,Error,Password:" matches the info pattern.
  if (!carvetell::IsSafeLine(line)) return "a line the shell acts on";
  static const std::regex progress("Carvetell,[0-9]+,FilesCreated,[0-9]+");
  static const std::regex bad("Carvetell,BadBlock,[0-9]+");
  static const std::regex found(
      "Carvetell,[0-9]+,filefound,[0-9]+,[^,\\x00-\\x1f]+,[^,\\x00-\\x1f]+,[^,\\x00-\\x1f]*,[0-9]+,"
      "[0-9]+,.*");
  static const std::regex fixed("Carvetell,0,(Finished|DiskFull|TypesList,Start|TypesList,End)");
  static const std::regex type(
      "Carvetell,0,FileType,[^,/\\x00-\\x1f ]([^,/\\x00-\\x1f]*[^,/\\x00-\\x1f ])?");
  static const std::regex info("Carvetell,0,(Error|Notice),[^\\x00-\\x1f]*");
  static const std::regex fatal("FATALDISKERROR:[^\\x00-\\x1f]*");
  if (line == "Carvetell,prompt:" || line == "Carvetell,SourceFile,prompt:") return {};
  if (std::regex_match(line, progress) || std::regex_match(line, bad) ||
      std::regex_match(line, fixed) || std::regex_match(line, type) ||
      std::regex_match(line, info) || std::regex_match(line, fatal))
    return {};
  if (std::regex_match(line, found)) {
    auto f = carvetell::ParseFound(line);
    double srcLen = carvetell::NumericValue(carvetell::Field(line, 8));
    double pathLen = carvetell::NumericValue(carvetell::Field(line, 9));
    std::size_t at = 0;
    // The pattern guarantees nine commas, so find cannot fail and at ends on the first byte of the
    // source.
    for (int k = 0; k < 9; ++k) at = line.find(',', at) + 1;
    // The extra 1 is the comma between source and path. With lengths 11 and 0, the remainder
    // "/dev/rdisk2," has exactly the 12 bytes needed.
    if (srcLen + pathLen + 1 > line.size() - at) return "remainder shorter than fields 8 and 9";
    if (f.source.size() != srcLen || f.path.size() != pathLen) return "bad lengths";
    return {};
  }
  return "not a scanner line";
}

std::vector<carvetell::FoundFile> Found(const std::vector<std::string>& lines) {
  std::vector<carvetell::FoundFile> r;
  for (const auto& l : lines)
    if (carvetell::Classify(l) == carvetell::LineKind::FileFound)
      r.push_back(carvetell::ParseFound(l));
  return r;
}
