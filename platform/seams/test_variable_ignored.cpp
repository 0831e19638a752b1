// Shipped builds: the test-only variables have no effect.
#include "seams/test_variable.h"

namespace seams {

std::string TestVariable(const char*) {
  return {};
}

}  // namespace seams
