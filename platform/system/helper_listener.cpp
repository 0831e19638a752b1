/*
 * Receives the one-line messages sent to a helper and passes each to Received. Listen takes a lock
 * file, replaces the socket file, starts a local server and keeps all of it in an Impl, whose
 * destructor undoes it. Each accepted connection is checked for its user, then read line by line
 * from the event loop. A handler may call Stop or destroy the listener, so the read loop watches
 * the alive token before it touches the listener again.
 */
#include "system/helper_listener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include "framework/errors.h"
#include "system/appleevent.h"

namespace sys {
namespace {

constexpr qint64 kMaxMessage = 256;

bool PeerAllowed(QLocalSocket* s) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel fills in these credentials for the connected peer, so they do not depend on
  // anything the peer sends.
  if (getsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) !=
      0)
    return false;
  return cred.uid == geteuid() || cred.uid == 0;
}

// "AE1\t<class>\t<id>"; false for anything else.
bool Parse(const std::string& line, std::string& cls, std::string& id) {
  if (line.rfind("AE1\t", 0) != 0) return false;
  auto tab = line.find('\t', 4);
  if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) return false;
  // For "AE1\taevt\tquit" the tab is at 8, so the class is the 4 bytes from 4 and the id starts at
  // 9.
  cls = line.substr(4, tab - 4);
  id = line.substr(tab + 1);
  return !cls.empty() && !id.empty();
}

}  // namespace

struct HelperListener::Impl {
  std::unique_ptr<QLocalServer> server;
  int lock_fd = -1;
  std::string path;
  // Callbacks hold only a weak_ptr to this, so it expires together with the Impl.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  ~Impl() {
    if (server) {
      server->close();
      QObject::disconnect(server.get(), nullptr, nullptr, nullptr);
      // Accepted sockets are children of the server, and this may run inside one socket's
      // readyRead; deleting the server at once would delete that socket during its own signal.
      server.release()->deleteLater();
    }
    // The file goes while the lock is still held, or it could be the socket of a listener that
    // took over. path is set only after a successful listen, so a failed attempt removes nothing
    // here.
    if (!path.empty()) unlink(path.c_str());
    if (lock_fd >= 0) close(lock_fd);  // releases the lock
  }
};

HelperListener::HelperListener(std::string signature) : signature_(std::move(signature)) {}

HelperListener::~HelperListener() = default;

bool HelperListener::IsListening() const {
  return d_ && d_->server && d_->server->isListening();
}

void HelperListener::Stop() {
  d_.reset();
}

bool HelperListener::Listen() {
  if (IsListening()) return true;
  d_.reset();
  const std::string path = HelperSocketPath(signature_);
  if (path.empty()) return false;
  auto impl = std::make_unique<Impl>();
  // The lock, held for the listener's life, makes the signature ours; only
  // then is an old socket file known to be stale.
  const std::string lock_path = path.substr(0, path.size() - 5) + ".lock";
  impl->lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (impl->lock_fd < 0 || flock(impl->lock_fd, LOCK_EX | LOCK_NB) != 0) return false;
  unlink(path.c_str());
  impl->server = std::make_unique<QLocalServer>();
  impl->server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!impl->server->listen(QString::fromStdString(path))) return false;
  impl->path = path;

  QLocalServer* server = impl->server.get();
  std::weak_ptr<bool> alive = impl->alive;
  QObject::connect(server, &QLocalServer::newConnection, [this, server, alive] {
    while (QLocalSocket* s = server->nextPendingConnection()) {
      if (!PeerAllowed(s)) {
        s->abort();
        s->deleteLater();
        continue;
      }
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QLocalSocket::readyRead, s, [this, s, alive] {
        // An incomplete line stays in the socket until a later readyRead brings its line feed.
        while (!alive.expired() && s->canReadLine()) {
          std::string line = s->readLine(kMaxMessage).toStdString();
          while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
          std::string cls, id;
          // The handler may stop or destroy the listener: checked above.
          if (!Parse(line, cls, id) || !Received) continue;
          auto handler = Received;  // survives the listener's end inside the call
          fw::Dispatch([&] { handler(cls, id); });
        }
        // What remains here normally has no line end yet; beyond 256 bytes the peer is cut off, so
        // unfinished input cannot pile up.
        if (s->bytesAvailable() > kMaxMessage) s->abort();
      });
    }
  });
  // Only a fully started listener is stored; the early returns above let impl's destructor release
  // the lock and the server.
  d_ = std::move(impl);
  return true;
}

}  // namespace sys
