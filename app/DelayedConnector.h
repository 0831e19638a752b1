#pragma once
// The one-shot timer that connects a version-check socket one second after
// the socket was made.

#include <memory>

#include "framework/timer.h"

class ETPhoneHomeSocket;

class DelayedConnector : public fw::Timer {
 public:
  void Constructor(const std::shared_ptr<ETPhoneHomeSocket>& socket);
  void Event_Action() override;

  // The socket it connects (which owns this timer).
  std::weak_ptr<ETPhoneHomeSocket> myparent;
};
