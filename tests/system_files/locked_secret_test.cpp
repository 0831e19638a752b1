// The password's holder: its own locked page, wiped on every change, and no
// core dumps while anything is held.
#include "system/locked_secret.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <fstream>
#include <string>

namespace {

// Locked memory of this process in kB (VmLck of /proc/self/status).
long LockedKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int Dumpable() {
  return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
}

TEST(LockedSecret, HoldsLockedTextAndTurnsCoreDumpsOffWhileHeld) {
  ASSERT_EQ(Dumpable(), 1);
  ASSERT_FALSE(sys::SecretHeld());
  const long lockedBefore = LockedKb();
  {
    sys::LockedSecret a, b;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(Dumpable(), 1);  // nothing held yet
    a = "first secret";
    EXPECT_EQ(a.View(), "first secret");
    EXPECT_TRUE(a == "first secret");
    EXPECT_EQ(Dumpable(), 0);
    EXPECT_TRUE(sys::SecretHeld());
    if (a.Locked()) EXPECT_GT(LockedKb(), lockedBefore);
    b = "second";
    a.clear();
    EXPECT_EQ(Dumpable(), 0) << "b still holds one";
    b.clear();
    EXPECT_EQ(Dumpable(), 1);
    EXPECT_FALSE(sys::SecretHeld());
    b = "again";
    EXPECT_EQ(Dumpable(), 0);
  }
  EXPECT_EQ(Dumpable(), 1) << "destroyed holders count no more";
  EXPECT_EQ(LockedKb(), lockedBefore);
}

TEST(LockedSecret, ReplacingWipesAndLongTextsGetMorePages) {
  sys::LockedSecret s;
  s = "a rather long password";
  const char* where = s.View().data();
  s = "short";
  // The same page, with nothing of the old text behind the new one.
  ASSERT_EQ(s.View().data(), where);
  EXPECT_EQ(std::string(where + 5, 17), std::string(17, '\0'));
  const std::string big(10000, 'x');
  s = big;
  EXPECT_EQ(s.View(), big);
  // Part of itself.
  s = s.View().substr(9990);
  EXPECT_EQ(s.View(), std::string(10, 'x'));
  s = "";
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(Dumpable(), 1);
}

}  // namespace
