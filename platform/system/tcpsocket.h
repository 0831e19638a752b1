#pragma once
// TCPSocket: a client TCP connection driven by the event loop.
//
// Set Address and Port, call Connect(); events arrive through the event loop:
// Connected, DataAvailable (take the bytes with ReadAll), SendProgress and
// SendComplete for what Write sent, Error (also for a connect without an
// address or port, and when the peer closes the connection).
//
// Create sockets with std::make_shared (a subclass may override the Event_
// methods instead of setting the slots). While a connection is being made or
// is open, a shared-owned socket keeps itself alive: dropping the last
// reference does not end the exchange. It lets go when the connection ends,
// fails or is closed with Close(). Handler exceptions are caught and dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sys {

class TCPSocket : public std::enable_shared_from_this<TCPSocket> {
 public:
  // LastErrorCode values.
  enum ErrorCode {
    kNoError = 0,
    kNoAddress = 1,         // Connect without an address or port
    kRefused = 2,           // nobody listens
    kHostNotFound = 3,      // the name does not resolve
    kConnectionClosed = 4,  // the peer closed the connection
    kTimedOut = 5,
    kNetworkError = 6,  // any other failure
  };

  TCPSocket();
  virtual ~TCPSocket();
  TCPSocket(const TCPSocket&) = delete;
  TCPSocket& operator=(const TCPSocket&) = delete;

  std::string Address;
  int Port = 0;

  void Connect();
  // Queues bytes for sending; before the connection is made they wait.
  void Write(std::string_view bytes);
  // Takes everything received so far.
  std::string ReadAll();
  std::size_t BytesAvailable() const;
  bool IsConnected() const;
  // Ends the connection (or the attempt) without an event.
  void Close();

  int LastErrorCode() const { return last_error_; }
  const std::string& LastErrorText() const { return last_error_text_; }

  std::function<void(TCPSocket&)> Connected;
  std::function<void(TCPSocket&)> DataAvailable;
  // Argument: whether the send was aborted.
  std::function<void(TCPSocket&, bool)> SendComplete;
  // Bytes sent so far and bytes left; returning true aborts the send.
  std::function<bool(TCPSocket&, std::int64_t, std::int64_t)> SendProgress;
  std::function<void(TCPSocket&)> Error;

 protected:
  virtual void Event_Connected();
  virtual void Event_DataAvailable();
  virtual void Event_SendComplete(bool aborted);
  virtual bool Event_SendProgress(std::int64_t sent, std::int64_t left);
  virtual void Event_Error();

 private:
  struct Impl;
  void Fail(int code, const std::string& text);
  void Release();
  std::unique_ptr<Impl> d_;
  std::shared_ptr<TCPSocket> self_;  // held while an exchange runs
  int last_error_ = kNoError;
  std::string last_error_text_;
};

}  // namespace sys
