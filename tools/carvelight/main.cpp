// Carvelight: finds files by their content on a device, slice, disk image or
// folder, and extracts them. Speaks the Carvetell line dialogue on its
// standard input and output.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "carvelight/session.h"

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) {
  stopRequested.store(true);
}

}  // namespace

int main() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked read returns at once
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The session lives to the end: the worker threads are not stopped one by
  // one (each freeing its stack costs every processor a TLB flush); the
  // process's end takes them all at once. Its output is written unbuffered.
  carve::Session session(STDIN_FILENO, STDOUT_FILENO, &stopRequested);
  _exit(session.Run());
}
