/*
 * Wraps a QTcpSocket so that its signals become overridable events and byte buffers. Connect
 * builds a fresh Qt socket and wires its signals to lambdas, which update the shared Impl state
 * and then call the Event_ methods, whose default versions call the slots. Close, Fail and an
 * aborted send all go through Drop, which detaches the Qt socket before giving it up. Two guards
 * support this: self_ keeps a shared-owned object alive during an exchange, and the alive token
 * tells a returning handler or a deferred error that its attempt is over.
 */
#include "system/tcpsocket.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include "framework/errors.h"

namespace sys {
namespace {

int CodeFor(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
      return TCPSocket::kRefused;
    case QAbstractSocket::HostNotFoundError:
      return TCPSocket::kHostNotFound;
    case QAbstractSocket::RemoteHostClosedError:
      return TCPSocket::kConnectionClosed;
    case QAbstractSocket::SocketTimeoutError:
      return TCPSocket::kTimedOut;
    default:
      return TCPSocket::kNetworkError;
  }
}

}  // namespace

struct TCPSocket::Impl {
  std::unique_ptr<QTcpSocket> sock;
  std::string pending;  // written before the connection was made
  std::string received;
  std::int64_t queued = 0;
  std::int64_t sent = 0;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // Signals are disconnected before abort() so that the abort cannot call back into this object.
  // Afterwards sock is null, which lets a running lambda see that its socket is gone.
  void Drop() {
    if (!sock) return;
    QObject::disconnect(sock.get(), nullptr, nullptr, nullptr);
    sock->abort();
    // May be inside one of its own signals.
    sock.release()->deleteLater();
  }
};

TCPSocket::TCPSocket() : d_(std::make_unique<Impl>()) {}

TCPSocket::~TCPSocket() {
  d_->Drop();
}

// Runs an event handler; the socket may be released or destroyed inside.
#define GLM_SOCKET_EVENT(call)             \
  do {                                     \
    auto keep = weak_from_this().lock();   \
    std::weak_ptr<bool> alive = d_->alive; \
    fw::Dispatch([&] { call; });           \
    if (alive.expired()) return;           \
  } while (0)

// Close comes first, so reconnecting from inside a handler ends the old attempt and expires its
// alive token. self_ stays null when the object is not owned by a shared_ptr.
void TCPSocket::Connect() {
  Close();
  last_error_ = kNoError;
  last_error_text_.clear();
  self_ = weak_from_this().lock();
  if (Address.empty() || Port <= 0 || Port > 65535) {
    std::weak_ptr<bool> alive = d_->alive;
    // The error is deferred so that Connect returns before Event_Error runs. The token stops it if
    // Close or another Connect comes first.
    QTimer::singleShot(0, [this, alive] {
      if (alive.expired()) return;
      Fail(kNoAddress, "no address or port to connect to");
    });
    return;
  }
  d_->sock = std::make_unique<QTcpSocket>();
  QTcpSocket* s = d_->sock.get();
  QObject::connect(s, &QTcpSocket::connected, [this, s] {
    // Bytes that waited go out before Event_Connected, so anything the handler writes follows
    // them. They enter queued only now.
    if (!d_->pending.empty()) {
      d_->queued += static_cast<std::int64_t>(d_->pending.size());
      s->write(d_->pending.data(), static_cast<qint64>(d_->pending.size()));
      d_->pending.clear();
    }
    // The macro returns from the enclosing lambda when the handler called Close or Connect,
    // because both replace the alive token.
    GLM_SOCKET_EVENT(Event_Connected());
  });
  QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
    QByteArray bytes = s->readAll();
    if (bytes.isEmpty()) return;
    d_->received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    GLM_SOCKET_EVENT(Event_DataAvailable());
  });
  QObject::connect(s, &QTcpSocket::bytesWritten, [this, s](qint64 n) {
    // With 1000 bytes queued and 400 reported, sent is 400 and left is 600. When the other 600 are
    // reported, left is 0, both counters restart and Event_SendComplete(false) follows.
    d_->sent += n;
    const std::int64_t left = d_->queued - d_->sent;
    bool abort = false;
    GLM_SOCKET_EVENT(abort = Event_SendProgress(d_->sent, left));
    if (d_->sock.get() != s) return;
    if (abort) {
      d_->queued = d_->sent = 0;
      d_->Drop();
      GLM_SOCKET_EVENT(Event_SendComplete(true));
      Release();
    } else if (left <= 0) {
      d_->queued = d_->sent = 0;
      GLM_SOCKET_EVENT(Event_SendComplete(false));
    }
  });
  QObject::connect(s, &QTcpSocket::errorOccurred, [this, s](QAbstractSocket::SocketError e) {
    // Bytes that came with the close are announced first.
    if (s->bytesAvailable() > 0) {
      QByteArray bytes = s->readAll();
      d_->received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      GLM_SOCKET_EVENT(Event_DataAvailable());
      if (d_->sock.get() != s) return;
    }
    Fail(CodeFor(e), s->errorString().toStdString());
  });
  QObject::connect(s, &QTcpSocket::disconnected, [this] { Release(); });
  s->connectToHost(QString::fromStdString(Address), static_cast<quint16>(Port));
}

void TCPSocket::Fail(int code, const std::string& text) {
  last_error_ = code;
  last_error_text_ = text;
  d_->Drop();
  // The socket is already dropped here, so the handler may call Connect again. In that case the
  // macro returns and Release below does not let go of the new attempt's self_.
  GLM_SOCKET_EVENT(Event_Error());
  Release();
}

// Lets go of the self-reference from the event loop, never inside a signal
// of the Qt socket.
void TCPSocket::Release() {
  if (!self_) return;
  // Moving self_ out leaves it null, so a second Release does nothing, and a Connect that follows
  // can set a new self_ without the timer touching it.
  auto held = std::make_shared<std::shared_ptr<TCPSocket>>(std::move(self_));
  QTimer::singleShot(0, [held] { held->reset(); });
}

void TCPSocket::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (d_->sock && d_->sock->state() == QAbstractSocket::ConnectedState) {
    d_->queued += static_cast<std::int64_t>(bytes.size());
    d_->sock->write(bytes.data(), static_cast<qint64>(bytes.size()));
  } else {
    d_->pending.append(bytes);
  }
}

std::string TCPSocket::ReadAll() {
  std::string out;
  out.swap(d_->received);
  return out;
}

std::size_t TCPSocket::BytesAvailable() const {
  return d_->received.size();
}

bool TCPSocket::IsConnected() const {
  return d_->sock && d_->sock->state() == QAbstractSocket::ConnectedState;
}

void TCPSocket::Close() {
  // Pending callbacks (a deferred error) of the old attempt are cancelled.
  d_->alive = std::make_shared<bool>(true);
  // The received buffer is left alone, so bytes that arrived before the close can still be taken
  // with ReadAll.
  d_->Drop();
  d_->pending.clear();
  d_->queued = d_->sent = 0;
  Release();
}

void TCPSocket::Event_Connected() {
  if (Connected) Connected(*this);
}
void TCPSocket::Event_DataAvailable() {
  if (DataAvailable) DataAvailable(*this);
}
void TCPSocket::Event_SendComplete(bool aborted) {
  if (SendComplete) SendComplete(*this, aborted);
}
// Without a slot the answer is false, which lets the send go on.
bool TCPSocket::Event_SendProgress(std::int64_t sent, std::int64_t left) {
  return SendProgress ? SendProgress(*this, sent, left) : false;
}
void TCPSocket::Event_Error() {
  if (Error) Error(*this);
}

}  // namespace sys
