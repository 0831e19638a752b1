// Test builds: the test-only variables are read from the environment.
#include <cstdlib>

#include "seams/test_variable.h"

namespace seams {

std::string TestVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace seams
