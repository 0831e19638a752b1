#pragma once
// Small helpers shared by the shell and socket tests.

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/test_files.h"

namespace glmtest {

// Runs the event loop until done() or the time limit; returns done().
inline bool WaitFor(const std::function<bool()>& done, int limit_ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// True when the process no longer exists or is only a zombie.
inline bool ProcessGone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = testfiles::ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  auto p = stat.rfind(')');
  return p == std::string::npos || (p + 2 < stat.size() && stat[p + 2] == 'Z');
}

// Command names of a process's direct children.
inline std::vector<std::string> ChildCommands(pid_t pid) {
  std::vector<std::string> out;
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  long child;
  while (children >> child) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    std::getline(comm, name);
    out.push_back(name);
  }
  return out;
}

inline bool HasChild(pid_t pid, const std::string& command) {
  for (const auto& c : ChildCommands(pid))
    if (c == command) return true;
  return false;
}

}  // namespace glmtest
