#pragma once
// Keeps the device folder current between commands: block-device add and
// remove events, delivered through the event loop, refresh the device map.

#include <memory>

namespace sys {

class DeviceEventWatch {
 public:
  DeviceEventWatch();
  ~DeviceEventWatch();
  DeviceEventWatch(const DeviceEventWatch&) = delete;
  DeviceEventWatch& operator=(const DeviceEventWatch&) = delete;

  // False where the system gives no device events (no udev, or no netlink
  // access); the refresh before each synchronous command still applies.
  bool Active() const;
  // Refreshes done because of an event (for tests).
  int Refreshes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sys
