/*
 * Listens for block-device events through libudev and reduces them to a descriptor to poll and a
 * yes or no from Drain. When any step of the setup fails, the monitor stays null, and the object
 * remains usable: fd() gives -1 and Drain() false.
 */
#include "device_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cstring>

namespace devmap {

struct DeviceMonitor::Impl {
  udev* u = nullptr;
  udev_monitor* mon = nullptr;
  ~Impl() {
    // The monitor was made from the context, so it is released first.
    if (mon) udev_monitor_unref(mon);
    if (u) udev_unref(u);
  }
};

DeviceMonitor::DeviceMonitor() : impl_(std::make_unique<Impl>()) {
  impl_->u = udev_new();
  if (!impl_->u) return;
  // Without a running udev daemon, listen to the kernel's own events.
  const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  impl_->mon = udev_monitor_new_from_netlink(impl_->u, source);
  if (!impl_->mon) return;
  // The filter has to be in place before receiving is enabled.
  udev_monitor_filter_add_match_subsystem_devtype(impl_->mon, "block", nullptr);
  if (udev_monitor_enable_receiving(impl_->mon) != 0) {
    udev_monitor_unref(impl_->mon);
    impl_->mon = nullptr;
    return;
  }
  // Non-blocking mode is what ends the loop in Drain: with the queue empty, the receive call
  // returns null instead of waiting.
  int fd = udev_monitor_get_fd(impl_->mon);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

DeviceMonitor::~DeviceMonitor() = default;

int DeviceMonitor::fd() const {
  return impl_->mon ? udev_monitor_get_fd(impl_->mon) : -1;
}

bool DeviceMonitor::Drain() {
  if (!impl_->mon) return false;
  bool any = false;
  while (udev_device* d = udev_monitor_receive_device(impl_->mon)) {
    const char* subsystem = udev_device_get_subsystem(d);
    if (subsystem && std::strcmp(subsystem, "block") == 0) any = true;
    // Each received device is a reference owned by the caller.
    udev_device_unref(d);
  }
  return any;
}

}  // namespace devmap
