#pragma once
// The connection of one version check: it writes the request when connected,
// collects the reply and judges it on each arrival, and opens the
// new-version window at most once. The exchange ends after a verdict, when
// the server closes, after the time-out or beyond the size limit.

#include <cstdint>
#include <memory>
#include <string>

#include "system/tcpsocket.h"

class DelayedConnector;
class ETPhoneHomeWindow;
namespace fw {
class Timer;
}

class ETPhoneHomeSocket : public sys::TCPSocket {
 public:
  // A new socket with its Constructor run.
  static std::shared_ptr<ETPhoneHomeSocket> Create();
  ~ETPhoneHomeSocket() override;

  // Without a network or a server setting the socket gets no address, no
  // port and no connector; otherwise its connector connects one second later.
  void Constructor();
  // Connects unless this socket has already been asked to; an exchange under
  // way is never restarted.
  void ConnectOnce();

  std::shared_ptr<DelayedConnector> Delayed;
  std::shared_ptr<ETPhoneHomeWindow> ETPhoneHome;

  // Whether the exchange has ended (verdict, close, time-out or limit).
  bool Finished() const { return finished_; }

 protected:
  void Event_Connected() override;
  void Event_DataAvailable() override;
  void Event_SendComplete(bool aborted) override;
  bool Event_SendProgress(std::int64_t sent, std::int64_t left) override;
  void Event_Error() override;

 private:
  void Judge(bool complete);
  void Finish();

  std::string reply_;
  bool requested_ = false;
  bool finished_ = false;
  std::shared_ptr<fw::Timer> timeout_;
};
