/*
 * Runs one version check over a TCP connection. Create builds the socket and its delayed
 * connector; ConnectOnce arms the time-out and connects, Event_Connected sends the request, and
 * arriving data gathers in reply_ until Judge reaches a verdict. Finish is the common end, and
 * finished_ keeps later events and the timer from judging again. The working steps run inside
 * CatchAll with a do-nothing handler, so a failed check stays silent.
 */
#include "app/ETPhoneHomeSocket.h"

#include "app/AppTrace.h"
#include "app/DelayedConnector.h"
#include "app/ETPhoneHomeModule.h"
#include "app/ETPhoneHomeWindow.h"
#include "app/SubAppGlobals.h"
#include "foundation/SharedGlobals.h"
#include "framework/errors.h"
#include "framework/timer.h"
#include "framework/window.h"
#include "system/network.h"

namespace M = ETPhoneHomeModule;
using gBrambletideGlobals1::Global_DoNothing;

std::shared_ptr<ETPhoneHomeSocket> ETPhoneHomeSocket::Create() {
  // Constructor needs shared_from_this, which works only once a shared_ptr owns the object, so it
  // runs as a separate step.
  auto s = std::make_shared<ETPhoneHomeSocket>();
  s->Constructor();
  return s;
}

ETPhoneHomeSocket::~ETPhoneHomeSocket() {
  if (timeout_) timeout_->Mode(0);
}

void ETPhoneHomeSocket::Constructor() {
  fw::CatchAll(
      [this] {
        if (!sys::Network::IsConnected()) return;
        const fw::Text host = M::Local_ServerHost();
        if (host.empty()) return;  // no server configured: nothing is ever sent
        Address = host;
        Port = M::Local_ServerPort();
        Delayed = std::make_shared<DelayedConnector>();
        Delayed->Constructor(std::static_pointer_cast<ETPhoneHomeSocket>(shared_from_this()));
      },
      Global_DoNothing);
}

void ETPhoneHomeSocket::ConnectOnce() {
  fw::CatchAll(
      [this] {
        if (requested_ || Address.empty()) return;
        // Set before connecting, so an attempt that fails still counts and is not repeated.
        requested_ = true;
        // The socket owns the timer, so the timer's action holds the socket weakly to avoid a
        // cycle.
        std::weak_ptr<ETPhoneHomeSocket> self =
            std::static_pointer_cast<ETPhoneHomeSocket>(shared_from_this());
        timeout_ = std::make_shared<fw::Timer>();
        timeout_->onAction = [self](fw::Timer&) {
          if (auto s = self.lock(); s && !s->finished_) {
            AppTrace::Step("webcheck: timed out");
            // A server that keeps the connection open: what came is the reply.
            s->Judge(true);
            if (!s->finished_) s->Finish();
          }
        };
        // Armed before Connect, so the time-out covers connecting as well as the reply.
        timeout_->Period(M::Local_ReplyTimeoutMs());
        timeout_->Mode(1);
        AppTrace::Step("webcheck: connect");
        Connect();
      },
      Global_DoNothing);
}

void ETPhoneHomeSocket::Event_Connected() {
  fw::CatchAll(
      [this] {
        const char crlf[] = "\r\n";
        Write("GET " + SubAppGlobals::kApplication_URLforVersion() + " HTTP/1.1" + crlf);
        // HTTP/1.1 requires the Host line, and the empty line after it ends the header.
        Write("Host: " + Address + crlf);
        Write(crlf);
      },
      Global_DoNothing);
}

void ETPhoneHomeSocket::Event_DataAvailable() {
  fw::CatchAll(
      [this] {
        if (finished_) {
          // Late bytes are read and thrown away, so reply_ stays empty after Finish.
          ReadAll();
          return;
        }
        reply_ += ReadAll();
        if (reply_.size() > M::kReplyLimit) {
          AppTrace::Step("webcheck: reply too long");
          Finish();
          return;
        }
        Judge(M::Local_ReplyComplete(reply_));
      },
      Global_DoNothing);
}

void ETPhoneHomeSocket::Event_SendComplete(bool) {}

bool ETPhoneHomeSocket::Event_SendProgress(std::int64_t, std::int64_t) {
  return false;
}

void ETPhoneHomeSocket::Event_Error() {
  fw::CatchAll(
      [this] {
        if (finished_) return;
        // The server closing the connection ends the reply.
        if (LastErrorCode() == kConnectionClosed) Judge(true);
        if (!finished_) Finish();
      },
      Global_DoNothing);
}

void ETPhoneHomeSocket::Judge(bool complete) {
  const M::Verdict v = M::Local_JudgeReply(reply_, complete);
  // With complete true the verdict is never Wait, so a close or time-out ends the exchange here.
  if (v == M::Verdict::Wait) return;
  AppTrace::Step(v == M::Verdict::Newer ? "webcheck: newer" : "webcheck: not newer");
  auto keep = shared_from_this();  // the window opens after the socket let itself go
  // Finish empties reply_, so it may run only after the verdict is taken.
  Finish();
  if (v == M::Verdict::Newer && !ETPhoneHome) ETPhoneHome = fw::New<ETPhoneHomeWindow>();
}

void ETPhoneHomeSocket::Finish() {
  // Set first, so that an event raised while closing finds the exchange ended.
  finished_ = true;
  reply_.clear();
  if (timeout_) timeout_->Mode(0);
  Close();
}
