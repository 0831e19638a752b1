#pragma once
// Notices sudo waiting at a question the application cannot answer: a PAM
// stack's own prompt, a one-time code, a fingerprint. Only the nonce'd
// password prompt is ever answered; anything else would leave the queue and
// the dialog waiting silently.
//
// Once armed (a command line has gone out), the watch looks twice a second:
// sudo alone owns the terminal (its process group holds only sudo, none of
// which has started the command yet), nothing typed is waiting to be read,
// no output has arrived, the unfinished output does not end in our prompt,
// the owner is not holding a question of ours (Holding), and something other
// than our prompt and sudo's reply to it has been printed since our last
// prompt (a rejected or still checked password is not a foreign question).
// When that has held for Quiet, Found is called once for the command with
// what sudo printed since the command began.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sys {
class Shell;
}
namespace fw {
class Timer;
}

class ForeignPrompt {
 public:
  static constexpr std::chrono::milliseconds kQuiet{2000};
  // How long sudo must wait quietly before it counts (tests shorten it).
  static inline std::chrono::milliseconds Quiet{kQuiet};

  // `tail` gives the output not yet ended by a line end; `nonce` our prompt's.
  ForeignPrompt(sys::Shell& shell, std::function<std::string()> tail,
                std::function<std::string()> nonce);
  ~ForeignPrompt();
  ForeignPrompt(const ForeignPrompt&) = delete;
  ForeignPrompt& operator=(const ForeignPrompt&) = delete;

  // A command has gone out: watch it (again).
  void Arm();
  // Nothing to watch (the queue is idle, the shell ended).
  void Disarm();
  bool Armed() const;
  // A whole output line of the running command (kept for the message).
  void NoteLine(std::string_view line);
  // Our prompt, or sudo's reply to our answer, was seen: only what follows
  // can be a foreign question.
  void OurPrompt();

  // True while the owner holds a question of ours (its password dialog is
  // open for sudo's prompt): sudo waiting then is expected.
  std::function<bool()> Holding;

  // What sudo printed since the command began.
  std::function<void(const std::string& printed)> Found;

  // True when the process group `group` holds only sudo processes none of
  // which has a child: sudo is still asking, the command has not started.
  static bool OnlySudoAsking(int group);

  // The message for the user.
  static std::string Message(const std::string& printed);

 private:
  void Check();

  sys::Shell& shell_;
  std::function<std::string()> tail_;
  std::function<std::string()> nonce_;
  std::shared_ptr<fw::Timer> timer_;
  std::string lines_;
  bool fired_ = false;
  bool fresh_ = false;  // printed text since Arm or our last prompt
  std::uint64_t received_ = 0;
  std::chrono::steady_clock::time_point since_{};
  bool waiting_ = false;
};
