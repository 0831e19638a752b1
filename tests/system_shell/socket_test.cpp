// TCPSocket against a server on 127.0.0.1, and the network-presence test.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "system/network.h"
#include "system/tcpsocket.h"
#include "test_support.h"

using glmtest::WaitFor;

namespace {

// Replies "Current Version: 6.2" once it has read a blank line, then closes.
struct VersionServer {
  QTcpServer server;
  std::string request;
  VersionServer() {
    // Port 0 lets the system pick a free port, which Port() reads back once listen() has
    // succeeded.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      QTcpSocket* c = server.nextPendingConnection();
      // A request may arrive in several reads, so each piece is appended and the whole text is
      // searched for the blank line. Testing only the newest piece would miss a line end split
      // between two reads.
      QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] {
        request += c->readAll().toStdString();
        if (request.find("\r\n\r\n") != std::string::npos) {
          c->write("HTTP/1.1 200 OK\r\n\r\nCurrent Version: 6.2\n");
          // Qt sends what is still in the write buffer before it closes, so the reply is not cut
          // off.
          c->disconnectFromHost();
        }
      });
      QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
    });
  }
  int Port() const { return server.serverPort(); }
};

// Records what the callbacks of one socket report. The callbacks hold a pointer to this object, so
// it must stay alive as long as they can run.
struct Events {
  bool connected = false, error = false, complete = false, aborted = false;
  // -1 means that no progress was reported, which keeps that case apart from a finished send with
  // 0 bytes left.
  std::int64_t last_left = -1;
  std::string data;
  int code = 0;
  void Attach(sys::TCPSocket& s) {
    s.Connected = [this](sys::TCPSocket& s) {
      connected = true;
      // Three separate writes must reach the server in order. The last one completes the blank
      // line that triggers its reply.
      s.Write("GET /v.txt HTTP/1.1\r\n");
      s.Write("Host: localhost\r\n");
      s.Write("\r\n");
    };
    s.DataAvailable = [this](sys::TCPSocket& s) { data += s.ReadAll(); };
    s.SendProgress = [this](sys::TCPSocket&, std::int64_t, std::int64_t left) {
      last_left = left;
      // False lets the send go on; ProgressCanAbortASend returns true to stop it.
      return false;
    };
    s.SendComplete = [this](sys::TCPSocket&, bool a) {
      complete = true;
      aborted = a;
    };
    s.Error = [this](sys::TCPSocket& s) {
      error = true;
      code = s.LastErrorCode();
    };
  }
};

TEST(TCPSocket, ExchangeWithLocalServer) {
  VersionServer server;
  Events ev;
  auto sock = std::make_shared<sys::TCPSocket>();
  ev.Attach(*sock);
  sock->Address = "127.0.0.1";
  sock->Port = server.Port();
  sock->Connect();
  // In this exchange Error is the last event to wait for, because the server's close raises it
  // after the reply. The other fields can be checked once it is set.
  ASSERT_TRUE(WaitFor([&] { return ev.error; }));
  EXPECT_TRUE(ev.connected);
  EXPECT_TRUE(ev.complete);
  EXPECT_FALSE(ev.aborted);
  EXPECT_EQ(ev.last_left, 0);
  EXPECT_EQ(server.request, "GET /v.txt HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(ev.data, "HTTP/1.1 200 OK\r\n\r\nCurrent Version: 6.2\n");
  // The server's close ends the exchange.
  EXPECT_EQ(ev.code, sys::TCPSocket::kConnectionClosed);
  EXPECT_FALSE(sock->IsConnected());
}

TEST(TCPSocket, DroppedSocketFinishesItsExchange) {
  VersionServer server;
  Events ev;
  std::weak_ptr<sys::TCPSocket> watch;
  {
    auto sock = std::make_shared<sys::TCPSocket>();
    ev.Attach(*sock);
    sock->Address = "localhost";
    sock->Port = server.Port();
    sock->Connect();
    // A weak reference shows when the socket is destroyed without keeping it alive itself.
    watch = sock;
    // The owner replaces its reference at once.
    sock = std::make_shared<sys::TCPSocket>();
  }
  // The test no longer owns the first socket, yet it must live on while its exchange runs.
  EXPECT_FALSE(watch.expired());
  ASSERT_TRUE(WaitFor([&] { return ev.error; }));
  EXPECT_NE(ev.data.find("Current Version: 6.2"), std::string::npos);
  // The event loop runs on here, because the last reference may be dropped only after the Error
  // callback has returned.
  EXPECT_TRUE(WaitFor([&] { return watch.expired(); }));
}

TEST(TCPSocket, ConnectFailuresRaiseError) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  // Read before close(), since a server that is not listening reports port 0. After the close
  // nothing listens on this port, so a connection to it is refused.
  const int unused_port = closed.serverPort();
  closed.close();
  struct Case {
    const char* address;
    int port;
    int code;
  };
  const Case cases[] = {
      {"", 80, sys::TCPSocket::kNoAddress},
      {"127.0.0.1", 0, sys::TCPSocket::kNoAddress},
      {"127.0.0.1", unused_port, sys::TCPSocket::kRefused},
      {"no-such-host.invalid", 80, sys::TCPSocket::kHostNotFound},
  };
  for (const auto& c : cases) {
    Events ev;
    auto sock = std::make_shared<sys::TCPSocket>();
    ev.Attach(*sock);
    sock->Address = c.address;
    sock->Port = c.port;
    sock->Connect();
    // WaitFor tests its condition before it runs any events, so an error raised inside Connect()
    // counts as well as a later one.
    ASSERT_TRUE(WaitFor([&] { return ev.error; }, 30000)) << c.address << ":" << c.port;
    EXPECT_EQ(ev.code, c.code) << c.address << ":" << c.port;
    EXPECT_FALSE(ev.connected);
  }
}

TEST(TCPSocket, ProgressCanAbortASend) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  auto sock = std::make_shared<sys::TCPSocket>();
  bool complete = false, aborted = false;
  // 8 << 20 is 8388608 bytes, queued as one write. The first progress report asks for an abort,
  // and SendComplete must then pass true and leave the socket disconnected.
  sock->Connected = [](sys::TCPSocket& s) { s.Write(std::string(8 << 20, 'x')); };
  sock->SendProgress = [](sys::TCPSocket&, std::int64_t, std::int64_t) { return true; };
  sock->SendComplete = [&](sys::TCPSocket&, bool a) {
    complete = true;
    aborted = a;
  };
  sock->Address = "127.0.0.1";
  sock->Port = server.serverPort();
  sock->Connect();
  ASSERT_TRUE(WaitFor([&] { return complete; }));
  EXPECT_TRUE(aborted);
  EXPECT_FALSE(sock->IsConnected());
}

TEST(Network, IsConnectedHonoursTheOverride) {
  sys::Network::SetConnectedOverride(false);
  EXPECT_FALSE(sys::Network::IsConnected());
  sys::Network::SetConnectedOverride(true);
  EXPECT_TRUE(sys::Network::IsConnected());
  // The override is static state shared by the whole process, so it is cleared to keep it from
  // reaching later tests.
  sys::Network::SetConnectedOverride(std::nullopt);
  sys::Network::IsConnected();  // the real answer depends on the machine
}

}  // namespace
