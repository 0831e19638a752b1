#pragma once
// The helper applications' side of SendAppleEvent: listens on the socket of
// one signature and raises Received for every message, through the event
// loop. One instance per signature and user: while a listener holds the
// signature, Listen() in another process returns false, and that process
// should hand its request over (HandOffToRunningHelper) and end.

#include <functional>
#include <memory>
#include <string>

namespace sys {

class HelperListener {
 public:
  explicit HelperListener(std::string signature);
  ~HelperListener();
  HelperListener(const HelperListener&) = delete;
  HelperListener& operator=(const HelperListener&) = delete;

  // False when another instance holds the signature or the socket cannot be
  // made (no private runtime folder, invalid signature).
  bool Listen();
  bool IsListening() const;
  void Stop();

  // Event class and id of each message. Only the same user (or root) can
  // connect; other peers are dropped. Handler exceptions are caught.
  std::function<void(const std::string& eventClass, const std::string& eventID)> Received;

 private:
  struct Impl;
  std::string signature_;
  std::unique_ptr<Impl> d_;
};

}  // namespace sys
