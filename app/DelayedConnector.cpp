/*
 * Fires once after 1000 ms and asks the socket to connect, if it still exists.
 */
#include "app/DelayedConnector.h"

#include "app/ETPhoneHomeSocket.h"
#include "foundation/SharedGlobals.h"
#include "framework/errors.h"

void DelayedConnector::Constructor(const std::shared_ptr<ETPhoneHomeSocket>& socket) {
  // Held weakly: the socket owns this timer, and a strong pointer would keep both alive.
  myparent = socket;
  Period(1000);
  Mode(1);
}

void DelayedConnector::Event_Action() {
  fw::CatchAll(
      [this] {
        if (auto s = myparent.lock()) s->ConnectOnce();
      },
      gBrambletideGlobals1::Global_DoNothing);
}
