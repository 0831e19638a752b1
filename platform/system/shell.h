#pragma once
// Shell: runs command lines in bash.
//
// Mode 0 (synchronous, the default): Execute(cmd) runs `bash -c cmd` with
// /dev/null as input in a session of its own (so a sudo inside fails at once
// instead of prompting), and returns when the command has ended. Only the
// calling fibre waits; the event loop keeps running. Result() is stdout and
// stderr together with every line end (LF, CR LF) turned into a single CR;
// ExitCode() is the exit status. PATH starts with the stand-in commands.
//
// Mode 2 (interactive): Execute("bash") starts an interactive bash on a
// pseudo-terminal (no profile, no rc files, no line editing, no history,
// empty prompts); any other text runs as `bash -c text` on the terminal.
// Execute returns at once. Output arrives as DataAvailable events through the
// event loop and is taken with ReadAll(); lines end in CR LF as a terminal
// writes them. The terminal does not echo. Writing "\x03" interrupts the
// foreground command. Completed is raised once the child has exited and its
// output has been read, even when a grandchild still holds the terminal.
//
// Events: set the DataAvailable / Completed slots, or override
// Event_DataAvailable / Event_Completed in a subclass. Events are never
// nested: output that arrives while a handler runs (e.g. in a modal loop) is
// collected and announced after it returns. Exceptions thrown by a handler are
// caught and dropped. A handler may Close() or destroy the shell.
//
// Every child gets LC_ALL=C.UTF-8 and no LANGUAGE, TERM=dumb, empty PS1/PS2.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sys {

class Shell {
 public:
  // The line end that WriteLine appends. The terminal turns it into the
  // Return key (canonical input), so tools and bash see one line.
  static constexpr std::string_view kLineEnd = "\n";

  Shell();
  virtual ~Shell();  // closes a running shell (no events)
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  int Mode() const { return mode_; }
  void SetMode(int mode);  // 0 synchronous, anything else interactive

  // Mode 0: runs the command to its end. Mode 2: starts it (ending a shell
  // that still runs first, without events).
  void Execute(const std::string& command);

  // Mode 0: the whole output of the last command, line ends as CR.
  // Mode 2: output received and not yet taken by ReadAll (not consumed).
  std::string Result() const;
  // Exit status of the last command (128 + signal for a signal), -1 while
  // running or before any command.
  int ExitCode() const;

  // Mode 2 output: takes everything received so far.
  std::string ReadAll();
  std::size_t BytesAvailable() const;
  // All output received since Execute, taken or not: compare two readings to
  // learn whether anything arrived in between (e.g. while a dialog was open).
  std::uint64_t BytesReceived() const;

  // Mode 2 input. Write and WriteLine go out at once (in order, before any
  // later write); text written to a shell that does not run is dropped.
  // Keep lines under 4096 bytes: canonical input cuts longer ones.
  void Write(std::string_view text);
  void WriteLine(std::string_view text);

  // A line meant for the interactive bash itself. It is held back while
  // another process group owns the terminal (a tool, sudo: they would swallow
  // it) and written once bash is in the foreground again with nothing left
  // unread. Held lines go out one at a time, in order. Returns false when
  // the shell does not run. For a `bash -c` shell it is written at once.
  bool WriteCommandLine(std::string_view text);
  std::size_t PendingCommandLines() const;

  // An answer for the running tool (option line, password). Written only
  // while a tool, not bash, is in the terminal's foreground; otherwise it is
  // dropped and false returned, so it can never be typed into bash as a
  // command. For a `bash -c` shell the tool is the child itself.
  bool WriteAnswerLine(std::string_view text);

  // True while a process group other than the interactive bash's owns the
  // terminal.
  bool ToolInForeground() const;
  // The process group that owns the terminal (-1 when unknown or not running).
  pid_t ForegroundGroup() const;
  // Bytes written to the terminal that nobody has read yet (-1 when unknown).
  int PendingInput() const;

  bool IsRunning() const;
  pid_t PID() const;  // process number of the child (bash); 0 when none

  // Ends the child and everything in its session (the process group, its
  // jobs and their children), reaps it and raises no event. Pending command
  // lines are dropped; unread output stays readable.
  void Close();

  std::function<void(Shell&)> DataAvailable;
  std::function<void(Shell&)> Completed;

 protected:
  // Defaults call the slots above.
  virtual void Event_DataAvailable();
  virtual void Event_Completed();

 private:
  struct Interactive;
  void RunSynchronous(const std::string& command);
  void StartInteractive(const std::string& command);
  void OnReadable();
  void OnExited();
  void Flush();
  void PumpCommandLines();
  void Dispatch();

  int mode_ = 0;
  bool dispatching_ = false;
  bool redispatch_ = false;
  std::string result_;  // mode 0
  int exit_code_ = -1;
  std::unique_ptr<Interactive> live_;
  std::shared_ptr<bool> alive_;
};

}  // namespace sys
