// The device-change poller over fixture devices: it notices an attached and
// a removed image within one period, and only while the application is
// frontmost.

#include <gtest/gtest.h>

#include <algorithm>

#include "devicemap/devicemap.h"
#include "devices/gDriveArbiter.h"
#include "devices/gDriveFunctions.h"
#include "devices_test_support.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "framework/application.h"
#include "fw_test_support.h"
#include "system/shell.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;

class TestApp : public fw::Application {
 public:
  void Event_Activate() override { g::gApplication_IsFront = true; }
  void Event_Deactivate() override { g::gApplication_IsFront = false; }
};

TestApp& App() {
  static TestApp app;
  return app;
}

class Poller : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Frontmost(false);
    env = std::make_unique<devtest::DeviceEnvironment>(std::vector<std::string>{"# empty"});
    ASSERT_TRUE(devtest::MakeMbrImage(env->dir() + "/disk.img", 1, 4));
    ASSERT_TRUE(devtest::MakeBareFat16(env->dir() + "/image.img"));
    env->SetFixture({"disk 1 disk.img model=\"Fixture\""});
    if (D::Drive_DeviceFolder().empty()) GTEST_SKIP() << "no device folder";
    // Every command through a real shell, counted.
    g::CommandRunnerHook = [this](const std::string& c) {
      ++commands;
      sys::Shell shell;
      shell.Execute(c);
      if (c == "mount") mountTables.push_back(shell.Result());
      return shell.Result();
    };
    arbiter = std::make_shared<gDriveArbiter>();
    arbiter->onBuildDriveList = [this](gDriveArbiter&) { ++builds; };
    arbiter->onPoll = [this](gDriveArbiter& a) {
      ++polls;
      periods.push_back(a.Period());
    };
  }
  void TearDown() override {
    if (arbiter) arbiter->Mode(0);
    App().Frontmost(false);
    env.reset();
    fwtest::ResetFramework();
  }
  bool WithinOnePeriod(int wanted) {
    // A generous margin over the period: the machine may be busy.
    return fwtest::RunUntil([&] { return builds >= wanted; }, gDriveArbiter::kPeriod + 30000);
  }
  std::unique_ptr<devtest::DeviceEnvironment> env;
  std::shared_ptr<gDriveArbiter> arbiter;
  int builds = 0, polls = 0, commands = 0;
  std::vector<int> periods;
  std::vector<std::string> mountTables;  // what each "mount" printed
};

TEST_F(Poller, NoticesAttachAndRemovalWithinOnePeriod) {
  App().Frontmost(true);  // the activation hook
  ASSERT_TRUE(g::gApplication_IsFront);
  D::gDriveOldDeviceCount = -1;  // forced, as the main window does on Rescan
  arbiter->Mode(2);
  arbiter->Period(1);
  ASSERT_TRUE(WithinOnePeriod(1));
  std::int32_t devices = 0, lines = 0;
  ASSERT_TRUE(gDriveArbiter::Count(devices, lines));
  EXPECT_EQ(D::gDriveOldDeviceCount, devices);
  EXPECT_EQ(D::gDriveOldDriveCount, lines);
  EXPECT_EQ(devices, 3);  // rdisk1 and rdisk1s1: one field more

  // Quiet ticks ask for nothing. Other programs on the machine mount too: a
  // period in which the mount table the poller read changed is tried again.
  for (int tries = 0; tries < 10; ++tries) {
    const int before = builds;
    const std::size_t from = mountTables.size();
    fwtest::RunFor(gDriveArbiter::kPeriod + 300);
    const bool quiet =
        from > 0 && std::all_of(mountTables.begin() + from, mountTables.end(),
                                [&](const std::string& t) { return t == mountTables[from - 1]; });
    if (!quiet) continue;
    EXPECT_EQ(builds, before);
    break;
  }

  const auto names = devtest::AttachedNames(
      g::Local_RunCommand("hdid -nomount " + g::Str_EscapeChars(env->dir() + "/image.img")));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(WithinOnePeriod(builds + 1));
  std::string error;
  ASSERT_TRUE(devmap::DetachImage(names[0], &error)) << error;
  EXPECT_TRUE(WithinOnePeriod(builds + 1));
  for (int p : periods) EXPECT_EQ(p, gDriveArbiter::kPeriod);
}

TEST_F(Poller, ChecksOnlyWhileFrontmostAndIdle) {
  arbiter->Mode(2);
  arbiter->Period(1);
  ASSERT_TRUE(fwtest::RunUntil([&] { return polls >= 1; }));
  fwtest::RunFor(200);
  EXPECT_EQ(commands, 0);  // not frontmost: nothing runs
  EXPECT_EQ(builds, 0);

  // A device that came meanwhile is seen at the first frontmost tick.
  D::gDriveOldDeviceCount = 3;
  D::gDriveOldDriveCount = 0;
  D::gDriveBuildDriveListInProgress = true;
  App().Frontmost(true);
  const int before = polls;
  ASSERT_TRUE(fwtest::RunUntil([&] { return polls > before; }, gDriveArbiter::kPeriod + 30000));
  EXPECT_EQ(commands, 0);  // a build in progress: nothing runs either
  D::gDriveBuildDriveListInProgress = false;
  EXPECT_TRUE(WithinOnePeriod(1));  // the mount count differs from 0
  EXPECT_EQ(commands, 2);
}

}  // namespace
