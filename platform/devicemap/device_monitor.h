#pragma once
// Block-device add/remove/change events, for keeping the device folder
// current between commands: watch fd() in the event loop and, when Drain()
// reports an event, call RefreshDeviceFolder().

#include <memory>

namespace devmap {

class DeviceMonitor {
 public:
  DeviceMonitor();
  ~DeviceMonitor();
  DeviceMonitor(const DeviceMonitor&) = delete;
  DeviceMonitor& operator=(const DeviceMonitor&) = delete;

  // Readable when events wait; -1 when no monitor could be made.
  int fd() const;
  // Reads every waiting event without blocking; true when any was a block
  // device's.
  bool Drain();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devmap
