/*
 * Ties a device monitor's descriptor to the Qt event loop and refreshes the device folder when
 * draining it reports a change. Without a descriptor no notifier is made, and Active tells that
 * state by the missing notifier.
 */
#include "system/device_events.h"

#include <QSocketNotifier>

#include "devicemap/device_monitor.h"
#include "devicemap/devicemap.h"

namespace sys {

struct DeviceEventWatch::Impl {
  devmap::DeviceMonitor monitor;
  // Declared after monitor so that it is destroyed first and never watches the descriptor of a
  // monitor already gone.
  std::unique_ptr<QSocketNotifier> notifier;
  int refreshes = 0;
};

DeviceEventWatch::DeviceEventWatch() : impl_(std::make_unique<Impl>()) {
  const int fd = impl_->monitor.fd();
  if (fd < 0) return;
  impl_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  Impl* impl = impl_.get();
  QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl] {
    try {
      if (impl->monitor.Drain()) {
        devmap::RefreshDeviceFolder();
        ++impl->refreshes;
      }
    } catch (...) {
      // An event we cannot act on leaves the folder to the next command's refresh.
    }
  });
}

DeviceEventWatch::~DeviceEventWatch() = default;

bool DeviceEventWatch::Active() const {
  return impl_->notifier != nullptr;
}

int DeviceEventWatch::Refreshes() const {
  return impl_->refreshes;
}

}  // namespace sys
