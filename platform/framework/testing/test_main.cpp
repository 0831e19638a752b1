// gtest main for tests that need the Qt application.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/application.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  fw::Framework framework(argc, argv);
  return RUN_ALL_TESTS();
}
