#pragma once
// A timer. Period in milliseconds; Mode 0 off, 1 single (the Action runs
// once, one period after the mode was set, and the timer turns itself off
// before the Action runs, so the Action can re-arm it), 2 repeating.
// Setting Mode 1 re-arms the countdown; setting Period on a running timer
// restarts its countdown with the new period.
//
// Actions run only from the event loop (nested modal loops included), never
// inside a cooperative thread, and never re-entered: a repeating timer whose
// Action waits in a nested loop skips the ticks that fall meanwhile. A new timer is off. A timer
// owned by a window dies with it: once the window has closed (or was never constructed) it stops
// and stays off.

#include <functional>
#include <memory>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class Timer : public Control {
 public:
  Timer();
  ~Timer() override;

  int Mode() const { return mode_; }
  void Mode(int mode);
  int Period() const { return period_; }
  void Period(int ms);
  // Restarts the countdown.
  void Reset();
  // Whether a countdown is running.
  bool Running() const;

  virtual void Event_Action() { RaiseHandler(onAction, *this); }
  std::function<void(Timer&)> onAction;
  std::function<void(Timer&)> onOpen;
  void Event_Open() override { RaiseHandler(onOpen, *this); }

  void WindowClosed() override;

 private:
  void Arm();
  void Fired();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  int mode_ = 0;
  int period_ = 1000;
  bool inAction_ = false;
};

}  // namespace fw
