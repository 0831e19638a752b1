/*
 * Forwards step names to StepHook; the test matters because calling an empty std::function throws.
 */
#include "app/AppTrace.h"

namespace AppTrace {

void Step(const std::string& step) {
  if (StepHook) StepHook(step);
}

}  // namespace AppTrace
