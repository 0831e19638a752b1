#pragma once
// Cooperative threads: stackful fibres on the GUI thread.
//
// A thread body runs only between explicit yields; it may touch controls,
// raise events, show modal dialogs (and wait for the answer) and call Quit.
// The scheduler resumes runnable threads round-robin from the event loop;
// a thread of priority p gets p turns per round (5 is normal).
//
// State: 0 running, 1 waiting, 2 suspended, 3 sleeping, 4 not running.
// Run while running does nothing; Run after the body ended starts it anew.
// Kill unwinds the thread's stack (destructors run; the catch-all helpers
// let the unwinding through). A thread is not stopped when its window closes.

#include <functional>
#include <memory>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class Thread : public Control {
 public:
  enum { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

  Thread();
  ~Thread() override;

  void Run();
  int Priority() const { return priority_; }
  void Priority(int p) { priority_ = p < 1 ? 1 : p; }
  // Stack size in bytes; 0 for the default (4 MiB, with a guard page).
  void StackSize(std::size_t bytes) { stackSize_ = bytes; }
  void Suspend();
  void Resume();
  // Sleeps this thread (from inside it: returns after ms; from outside: the
  // thread is not resumed before then).
  void Sleep(int ms);
  void Kill();
  int State() const;

  // The body.
  virtual void Event_Run() { RaiseHandler(onRun, *this); }
  std::function<void(Thread&)> onRun;
  std::function<void(Thread&)> onOpen;
  void Event_Open() override { RaiseHandler(onOpen, *this); }

  // The thread whose body is running, or null on the main stack.
  static Thread* Current();

  // Framework internals (the scheduler).
  struct Impl;
  std::unique_ptr<Impl> impl_;

 private:
  int priority_ = 5;
  std::size_t stackSize_ = 0;
};

// Inside a thread: lets the others run once (one turn). Outside: nothing.
void YieldToScheduler();

// Runs fn on the main stack from the event loop and waits for it: directly
// when called outside a thread, else the calling thread waits. For work that
// runs nested event loops (modal windows, file dialogs).
void RunOnMainStack(const std::function<void()>& fn);

namespace detail {
// Ends every thread (at the end of the application's run).
void KillAllThreads();
int LiveThreadCount();
}  // namespace detail

}  // namespace fw
