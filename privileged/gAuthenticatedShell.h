#pragma once
// The privileged command queue: an interactive bash on a pseudo-terminal in
// which sudo proves the held administrator password once, then runs the
// owner's command lines one at a time. A marker line after each command tells
// the queue it has finished; sudo's prompts are answered with gRootPass; a
// rejection opens the password dialog. Every other output line goes to the
// owner through GotLine.
//
// Two kinds of write: WriteCommandLine for bash (held until bash owns the
// terminal again), WriteLine for the running tool (dropped and logged unless
// a tool owns the terminal, so an answer is never typed into bash).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/text.h"
#include "privileged/ForeignPrompt.h"
#include "system/ElfData.h"
#include "system/shell.h"

class gAuthenticatedShell : public sys::Shell {
 public:
  gAuthenticatedShell();
  ~gAuthenticatedShell() override;

  // Output not yet consumed as lines.
  sys::ElfData buffer;
  // Whole command lines, head first; owners append.
  std::vector<fw::Text> commandslist;
  // End bash as well when the queue runs empty.
  bool KillWhenDone = false;
  bool processing = false;  // kept for the owners' layouts; unused
  double overflow = 0;      // unused
  // sudo accepted or rejected a password in this shell. Never reset.
  bool passaccepted = false;
  bool killing = false;
  // The queue gave up (no password, or no sudo rights).
  bool failed = false;

  // Starts bash and the handshake. A shell that still runs is ended first.
  void Initialise();
  // Interrupts and ends bash, then raises Done (always).
  void KillYourself();
  // "echo DONEXT": sends the next queued line, or ends the queue.
  void Tickle();
  // True when the marker first occurs at byte 1 or 2 of the line.
  static bool CheckLine(const sys::ElfData& line, const sys::ElfData& marker);

  // An answer for the running tool; logged and dropped when bash, not a
  // tool, owns the terminal. Returns whether it was written.
  bool WriteLine(std::string_view text);
  // A command for bash; held until bash owns the terminal.
  bool WriteCommandLine(std::string_view text);

  // The prompt nonce of the running bash ("" before Initialise).
  const std::string& PromptNonce() const { return nonce_; }

  // Handles text as if bash had printed it, before any output still unread
  // (for replaying recorded output through the rules).
  void ProcessOutput(std::string_view text);

  // Events (slots, or override the Event_ methods).
  std::function<void(gAuthenticatedShell&, const sys::ElfData&)> GotLine;
  std::function<void(gAuthenticatedShell&)> Done;
  std::function<void(gAuthenticatedShell&)> ReadyToStart;

  // Opens the password dialog modally and returns when it has closed
  // (default: a gAuthenticateWindow). Tests replace it.
  static inline std::function<void()> PasswordDialogHook;
  // Rewrites the preferences (default: PreferencesModule::Global_WritePrefs).
  static inline std::function<void()> WritePrefsHook;

 protected:
  void Event_DataAvailable() override;
  void Event_Completed() override;
  virtual void Event_GotLine(const sys::ElfData& line);
  virtual void Event_Done();
  virtual void Event_ReadyToStart();

 private:
  void ProcessData();
  std::string TakeOutput();
  void HandleLine(const sys::ElfData& line);
  void HandleLineOnce(const sys::ElfData& line);
  void AnswerPrompt();
  bool MayOpenDialog() const;
  void OpenDialog();
  void SendNext();
  void WritePrefs();
  void ForeignPromptFound(const std::string& printed);

  std::string nonce_;
  std::string injected_;
  bool inProcess_ = false;
  bool reprocess_ = false;
  std::uint64_t cleared_ = 0;    // counts the buffer resets of KillYourself
  std::shared_ptr<bool> alive_;  // false once destroyed (a handler may destroy us)
  ForeignPrompt foreign_;        // sudo asking what we cannot answer
  bool stopped_ = false;         // a command was stopped there; its marker follows
};
