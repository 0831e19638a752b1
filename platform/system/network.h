#pragma once
// Network presence.

#include <optional>

namespace sys {

class Network {
 public:
  // True when any interface other than loopback is up and running with an
  // address.
  static bool IsConnected();
  // Tests fix the answer; std::nullopt asks the system again.
  static void SetConnectedOverride(std::optional<bool> value);
};

}  // namespace sys
