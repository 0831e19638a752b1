#pragma once
// The one reader of the test-only environment variables. A build without
// the CMake option GLM_TEST_SEAMS links the reader that ignores them, so the
// shipped programs cannot be redirected through their environment.

#include <string>

namespace seams {

// The variable's value in a test build; "" in a shipped build.
std::string TestVariable(const char* name);

}  // namespace seams
