/*
 * Runs thread bodies as fibres that take turns: a body keeps control until it switches out, and
 * nothing interrupts it. Run builds the fibre and hands the thread to the one Scheduler, whose Qt
 * timer calls Tick to resume whatever is runnable. Sleeping, yielding and waiting set the thread's
 * state first and then call SwitchOut, which returns control to Tick. The scheduler's current
 * pointer names the running body and is null on the main stack; much of the code chooses its path
 * by it.
 */
#include "framework/thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <chrono>
#include <vector>

#include "framework/errors.h"

namespace fw {

namespace ctx = boost::context;
using Clock = std::chrono::steady_clock;

// Suspension is a flag beside the state, so a thread suspended from outside during a sleep or wait
// takes that up again after Resume.
struct Thread::Impl {
  ctx::fiber fiber;  // the body's context while it is switched out
  ctx::fiber back;   // the scheduler's context while the body runs
  int state = Thread::NotRunning;
  bool suspended = false;
  bool killRequested = false;
  bool unwinding = false;
  Clock::time_point wake{};
  std::function<bool()> waitFor;
};

struct Scheduler {
  static constexpr long long kWaitPollMs = 50;
  std::vector<std::shared_ptr<Thread>> threads;
  Thread* current = nullptr;
  QTimer* timer = nullptr;

  static Scheduler& Get() {
    static Scheduler s;
    return s;
  }

  void EnsureTimer() {
    // Without an application there is no timer yet; threads stay in the list until a later
    // Reschedule finds one.
    if (timer || !QCoreApplication::instance()) return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [this] { Tick(); });
    // The application owns the timer and deletes it, so the pointer must be dropped with it.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                     [this] { timer = nullptr; });
    // What a waiting thread waits for changes in event handling: it is
    // tested each time the event loop is about to sleep, not polled.
    if (auto* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
      QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, timer,
                       [this] { WakeIfReady(); });
  }

  void WakeIfReady() {
    if (current || !timer) return;
    for (auto& t : threads) {
      auto& i = *t->impl_;
      if (i.state != Thread::Waiting || i.suspended || i.killRequested) continue;
      // The condition is asked here and again in Runnable, so it must bear being called
      // repeatedly. One ready thread is enough, since the tick looks at them all.
      if (!i.waitFor || Dispatch([&] { return i.waitFor(); })) {
        timer->start(0);
        return;
      }
    }
  }

  void Add(const std::shared_ptr<Thread>& t) {
    if (std::find(threads.begin(), threads.end(), t) == threads.end()) threads.push_back(t);
    Reschedule();
  }

  void Remove(Thread* t) {
    std::erase_if(threads, [t](const std::shared_ptr<Thread>& p) { return p.get() == t; });
  }

  // Not a pure test: a sleep that is over or a condition that holds turns the thread to Running
  // here. Suspended threads return before either is looked at.
  static bool Runnable(Thread& t, Clock::time_point now) {
    auto& i = *t.impl_;
    if (i.state == Thread::NotRunning || i.suspended || i.killRequested) return false;
    if (i.state == Thread::Sleeping) {
      if (now < i.wake) return false;
      i.state = Thread::Running;
    }
    if (i.state == Thread::Waiting) {
      bool ready = true;
      if (i.waitFor) ready = Dispatch([&] { return i.waitFor(); });
      if (!ready) return false;
      i.waitFor = nullptr;
      i.state = Thread::Running;
    }
    return i.state == Thread::Running;
  }

  void ResumeOne(const std::shared_ptr<Thread>& t) {
    auto& i = *t->impl_;
    current = t.get();
    // Resuming uses up a fibre object and returns the one to continue with, so the result must be
    // stored. It comes back empty when the body has returned.
    i.fiber = std::move(i.fiber).resume();
    current = nullptr;
    if (!i.fiber) {
      i.state = Thread::NotRunning;
      Remove(t.get());
    } else if (i.killRequested) {
      // The body asked for its own end in Kill; its stack can be unwound only now that it is
      // switched out.
      Unwind(t);
    }
  }

  // Destroys a switched-out body: the fibre library unwinds its stack.
  void Unwind(const std::shared_ptr<Thread>& t) {
    auto& i = *t->impl_;
    ctx::fiber dead = std::move(i.fiber);
    i.state = Thread::NotRunning;
    i.waitFor = nullptr;
    i.killRequested = false;
    i.suspended = false;
    Remove(t.get());
    // Destructors on the dying stack may call Sleep or yield. This flag, the NotRunning state and
    // the null current pointer keep them from switching away halfway through.
    i.unwinding = true;
    Thread* saved = current;
    current = nullptr;
    try {
      dead = ctx::fiber();
    } catch (...) {
    }
    current = saved;
    i.unwinding = false;
  }

  void Tick() {
    // An event loop run inside a body can fire the timer; no second body may be resumed from
    // there.
    if (current) return;
    auto start = Clock::now();
    auto deadline = start + std::chrono::milliseconds(10);
    for (;;) {
      bool ran = false;
      // A copy, because bodies can add and remove threads while it is walked; it also keeps each
      // thread alive for the round.
      auto list = threads;
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
      for (auto& t : list) {
        // Priority is the number of turns in a round: with 3 and 1, the first thread gets up to
        // three resumes, then the other gets one. A thread that sleeps or waits gives up its
        // remaining turns.
        for (int k = 0; k < t->Priority(); ++k) {
          if (!Runnable(*t, Clock::now())) break;
          ResumeOne(t);
          ran = true;
        }
      }
      // The ten milliseconds only decide whether another round starts; they do not cut a running
      // body short.
      if (!ran || Clock::now() >= deadline) break;
    }
    Reschedule();
  }

  void Reschedule() {
    EnsureTimer();
    if (!timer) return;
    if (threads.empty()) {
      timer->stop();
      return;
    }
    auto now = Clock::now();
    // The shortest need wins: a waiting thread (50) and one with 20 ms left to sleep give 20, and
    // any Running thread gives 0.
    long long wait = 1000;
    for (auto& t : threads) {
      auto& i = *t->impl_;
      if (i.suspended || i.state == Thread::NotRunning) continue;
      if (i.state == Thread::Running) {
        wait = 0;
        break;
      }
      // Tested before the loop sleeps; the slow poll covers conditions that
      // change without an event (a process state, the clock).
      if (i.state == Thread::Waiting) wait = std::min<long long>(wait, kWaitPollMs);
      if (i.state == Thread::Sleeping) {
        // A wake time already past gives a negative span, which counts as 0.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(i.wake - now).count();
        wait = std::min<long long>(wait, std::max<long long>(ms, 0));
      }
    }
    if (current) wait = 0;  // re-checked when the running body switches out
    timer->start(static_cast<int>(wait));
  }

  // Called inside a body: switch back to the scheduler.
  void SwitchOut(Thread& t) {
    auto& i = *t.impl_;
    if (i.unwinding || !i.back) return;
    i.back = std::move(i.back).resume();
  }
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}

Thread::~Thread() = default;

Thread* Thread::Current() {
  return Scheduler::Get().current;
}

void Thread::Run() {
  // A killed thread may still hold its fibre until it is unwound, and cannot be started again
  // before that.
  if (impl_->state != NotRunning || impl_->fiber) return;
  // The fibre holds this pointer, so the object lives as long as its body. The thread must be
  // owned by a shared_ptr.
  auto self = std::static_pointer_cast<Thread>(shared_from_this());
  // Zero means 4 MiB; anything else is raised to at least 1 MiB, so 65536 becomes 1048576.
  std::size_t size = stackSize_ ? std::max<std::size_t>(stackSize_, 1 << 20) : (4u << 20);
  impl_->killRequested = false;
  impl_->suspended = false;
  impl_->fiber = ctx::fiber(std::allocator_arg, ctx::protected_fixedsize_stack(size),
                            [self](ctx::fiber&& caller) mutable {
                              self->impl_->back = std::move(caller);
                              Dispatch([&] { self->Event_Run(); });
                              self->impl_->state = Thread::NotRunning;
                              return std::move(self->impl_->back);
                            });
  impl_->state = Running;
  // The body does not start here but on a later tick.
  Scheduler::Get().Add(self);
}

void Thread::Suspend() {
  if (impl_->state == NotRunning) return;
  impl_->suspended = true;
  if (Current() == this) {
    YieldToScheduler();
  }
}

void Thread::Resume() {
  if (!impl_->suspended) return;
  impl_->suspended = false;
  // The timer may be set for a long wait, as suspended threads do not count in it.
  Scheduler::Get().Reschedule();
}

void Thread::Sleep(int ms) {
  if (impl_->state == NotRunning) return;
  impl_->wake = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  impl_->state = Sleeping;
  if (Current() == this) {
    auto& s = Scheduler::Get();
    s.SwitchOut(*this);
  } else {
    Scheduler::Get().Reschedule();
  }
}

void Thread::Kill() {
  if (impl_->state == NotRunning && !impl_->fiber) return;
  auto& s = Scheduler::Get();
  if (Current() == this) {
    impl_->killRequested = true;
    s.SwitchOut(*this);  // the scheduler unwinds us; does not return
    return;
  }
  if (!impl_->fiber) return;
  auto self = std::static_pointer_cast<Thread>(shared_from_this());
  if (Current()) {
    // Another body is running: unwind from the main stack on the next turn.
    impl_->killRequested = true;
    // State reports the end at once, though the stack is unwound later.
    impl_->state = NotRunning;
    QTimer::singleShot(0, QCoreApplication::instance(), [self] {
      auto& sch = Scheduler::Get();
      // KillAllThreads may have unwound it in the meantime.
      if (self->impl_->fiber) sch.Unwind(self);
    });
    return;
  }
  s.Unwind(self);
}

int Thread::State() const {
  if (impl_->state == NotRunning) return NotRunning;
  if (impl_->suspended) return Suspended;
  return impl_->state;
}

void YieldToScheduler() {
  auto& s = Scheduler::Get();
  if (Thread* t = s.current) {
    // Running makes the thread eligible again at once, unless it is suspended.
    t->impl_->state = Thread::Running;
    s.SwitchOut(*t);
  }
}

void RunOnMainStack(const std::function<void()>& fn) {
  auto& s = Scheduler::Get();
  Thread* t = s.current;
  if (!t || !QCoreApplication::instance()) {
    fn();
    return;
  }
  // Flag and function are held by the posted call itself, because this body may be killed and its
  // stack gone before the call runs.
  auto done = std::make_shared<bool>(false);
  QTimer::singleShot(0, QCoreApplication::instance(), [fn, done] {
    Dispatch(fn);
    *done = true;
  });
  t->impl_->waitFor = [done] { return *done; };
  t->impl_->state = Thread::Waiting;
  s.SwitchOut(*t);
}

namespace detail {

void WaitInThread(const std::function<bool()>& done) {
  auto& s = Scheduler::Get();
  Thread* t = s.current;
  if (!t) return;
  // A loop, since Sleep called from elsewhere can turn a waiting thread back to Running before the
  // condition holds.
  while (!done()) {
    t->impl_->waitFor = done;
    t->impl_->state = Thread::Waiting;
    s.SwitchOut(*t);
  }
}

void KillAllThreads() {
  auto& s = Scheduler::Get();
  // Unwind removes from the list, so a copy is walked. A running body's fibre member is empty and
  // it is not unwound here.
  auto list = s.threads;
  for (auto& t : list)
    if (t->impl_->fiber) s.Unwind(t);
  s.threads.clear();
  if (s.timer) s.timer->stop();
}

int LiveThreadCount() {
  return static_cast<int>(Scheduler::Get().threads.size());
}

}  // namespace detail

}  // namespace fw
