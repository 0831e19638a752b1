#include "app/AppTrace.h"

#include <utility>

namespace AppTrace {

namespace {
Recorder& Current() {
  static Recorder r;
  return r;
}
}  // namespace

Recorder SetRecorder(Recorder recorder) {
  return std::exchange(Current(), std::move(recorder));
}

void Step(const std::string& step) {
  if (Current()) Current()(step);
}

}  // namespace AppTrace
