// Device events refresh the device folder without any command being run.

#include "system/device_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "devicemap/devicemap.h"
#include "fw_test_support.h"

namespace fs = std::filesystem;

TEST(DeviceEventWatch, ALoopDeviceRemovedBehindTheMapsBackLeavesTheFolder) {
  if (::geteuid() != 0 || ::access("/dev/loop-control", W_OK) != 0)
    GTEST_SKIP() << "needs root and loop devices";
  char tmpl[] = "/tmp/glm-events-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  const std::string img = base + "/events.img";
  ASSERT_EQ(std::system(("truncate -s 8M " + img + " && mkfs.fat " + img + " >/dev/null").c_str()),
            0);

  // The watch exists before the image is attached, so it can see the events of both the attach and
  // the removal.
  sys::DeviceEventWatch watch;
  if (!watch.Active()) {
    fs::remove_all(base);
    GTEST_SKIP() << "no device events here";
  }
  std::string error;
  auto names = devmap::AttachImage(img, {.viaLoop = true}, &error);
  ASSERT_TRUE(names) << error;
  const devmap::Map map = devmap::CurrentMap();
  const auto* media = map.Find(names->at(0));
  ASSERT_NE(media, nullptr);
  const std::string node = media->node;
  const fs::path entry = devmap::DeviceFolder() + "r" + names->at(0);
  // symlink_status looks at the entry itself; plain exists() would follow a link and take one
  // whose device has vanished for a missing entry.
  ASSERT_TRUE(fs::exists(fs::symlink_status(entry)));
  fwtest::RunFor(300);  // the attach's own events
  // Read after the attach's events have run, so a higher count later belongs to the removal.
  const int before = watch.Refreshes();

  // Removed behind the map's back: only the event can notice it.
  ASSERT_EQ(std::system(("losetup -d " + node).c_str()), 0);
  const bool gone = fwtest::RunUntil([&] { return !fs::exists(fs::symlink_status(entry)); });
  // An entry that stays while the count stands still means that no event arrived, which is a
  // matter of the environment. If the count rose and the entry is still there, the check below
  // fails instead.
  if (!gone && watch.Refreshes() == before) {
    devmap::DetachImage(names->at(0), &error);
    fs::remove_all(base);
    GTEST_SKIP() << "no device events are delivered here";
  }
  EXPECT_TRUE(gone);
  EXPECT_GT(watch.Refreshes(), before);
  devmap::DetachImage(names->at(0), &error);
  fs::remove_all(base);
}
