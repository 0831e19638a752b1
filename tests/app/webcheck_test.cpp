// The web version check: the version rule, and whole exchanges with a local
// HTTP server on 127.0.0.1.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "app/ETPhoneHomeSocket.h"
#include "app/ETPhoneHomeWindow.h"
#include "app_fixture.h"
#include "framework/menu.h"
#include "framework/window.h"

namespace {

namespace G = gBrambletideGlobals1;
namespace M = ETPhoneHomeModule;
using apptest::AppFixture;

// Tests the version check first as plain text rules, then as exchanges with a scripted server. The
// VersionRule tests hand strings straight to the Local_ functions and need no application. The
// WebCheck tests aim the module at a VersionServer through TestServerHost and TestServerPort,
// start a check, run the event loop until the socket has finished, then count windows and look
// through the recorded steps. The server shares that event loop, so it answers only while a test
// lets the loop run.
TEST(VersionRule, ComparesDottedNumbersPartByPartWithPreReleasesOlder) {
  struct Case {
    const char* version;
    bool newer;
  } cases[] = {
      {"6.2", true},    {"6.1.6", true},    {"6.1.10", true},   {"7", true},
      {"6.2b1", true},  {"6.1.5", false},   {"6.1.5.0", false}, {"6.1", false},
      {"6.0.9", false}, {"6.1.5b1", false}, {"6.1.5B9", false}, {"5.0b2", false},
      {"", false},      {"6..2", false},    {"abc", false},     {"99999999999.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(M::Local_IsNewer(c.version, "6.1.5"), c.newer) << c.version;
  // Pre-releases of the same version order by their number, below the release.
  EXPECT_TRUE(M::Local_IsNewer("6.1.5b3", "6.1.5b2"));
  EXPECT_TRUE(M::Local_IsNewer("6.1.5", "6.1.5b2"));
  EXPECT_FALSE(M::Local_IsNewer("6.1.5b2", "6.1.5b2"));
}

TEST(VersionRule, TheTokenIsDigitsAndDotsWithAnOptionalPreRelease) {
  struct Case {
    const char* text;
    const char* token;
  } cases[] = {
      {" 6.1.5\r\n", "6.1.5"},
      {"\t6.2b3 x", "6.2b3"},
      {" 6.1.5 build 7", "6.1.5"},
      {"6.1.5b", "6.1.5"},
      {" 6.1.5build", "6.1.5"},
      {" v6.2", ""},
      {"", ""},
      {" 5.0B2\n", "5.0B2"},
  };
  // White space in front is skipped, and the token ends at the first character that cannot
  // continue it. A b or B belongs to it only with a digit behind: "6.2b3" stays whole,
  // "6.1.5build" is cut to "6.1.5". Text that begins with a letter gives an empty token.
  for (const auto& c : cases) EXPECT_EQ(M::Local_VersionToken(c.text), c.token) << c.text;
}

TEST(VersionRule, JudgesOnceTheVersionLineHasEndedOrTheReplyIsComplete) {
  using V = M::Verdict;
  struct Case {
    const char* reply;
    bool complete;
    V verdict;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\nCurrent Version: 6.2\r\n", false, V::Newer},
      {"Current Version: 6.2", false, V::Wait},  // may go on: "6.25"
      {"Current Version: 6.2", true, V::Newer},
      {"Current Ver", false, V::Wait},
      {"no marker here\r\n", false, V::Wait},
      {"no marker here\r\n", true, V::NotNewer},
      {"current version: 6.2\n", false, V::Newer},  // case is ignored
      {"Current Version: 6.1.5\r\n", false, V::NotNewer},
      {"Current Version: 6.1.5 build 7\r\n", false, V::NotNewer},
      {"Current Version: 5.0b2\r\n", false, V::NotNewer},
      {"Current Version: garbage\r\n", false, V::NotNewer},
      {"Current Version:\r\n", false, V::NotNewer},
      {"Current Version: 7\r\nCurrent Version: 8\r\n", false, V::NotNewer},
  };
  // Wait is expected while more bytes could still decide the matter, so an unended "6.2" waits,
  // but is Newer once the reply is complete. Two markers give NotNewer even though 7 and 8 are
  // both above the running version.
  for (const auto& c : cases)
    EXPECT_EQ(M::Local_JudgeReply(c.reply, c.complete), c.verdict) << c.reply;
}

// A local server that answers each connection with scripted pieces.
class VersionServer {
 public:
  struct Piece {
    // Counted from the piece before, not from the connection.
    int delayMs;
    std::string bytes;
  };
  std::vector<Piece> pieces;
  bool closeAfter = false;
  // Collects the bytes of all connections and is not cleared here, so an exact comparison needs a
  // test with one connection.
  std::string request;
  int connections = 0;
  // Stays -1 until the first connection and is not changed by later ones.
  qint64 firstConnectionAtMs = -1;

  VersionServer() {
    clock.start();
    // Port 0 lets the system choose a free port, which Port() then reports.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied.
      while (QTcpSocket* s = server.nextPendingConnection()) {
        ++connections;
        if (firstConnectionAtMs < 0) firstConnectionAtMs = clock.elapsed();
        QObject::connect(s, &QTcpSocket::readyRead,
                         [this, s] { request += s->readAll().toStdString(); });
        int at = 0;
        for (const auto& p : pieces) {
          // Sums the delays: 0, 80 and 80 send at 0, 80 and 160 ms.
          at += p.delayMs;
          // The socket as context drops the timer if the socket is destroyed first. The bytes are
          // copied because a test may replace pieces before the timer fires.
          QTimer::singleShot(at, s, [s, bytes = p.bytes] {
            s->write(bytes.data(), static_cast<qint64>(bytes.size()));
          });
        }
        // Closes 20 ms after the last piece, so that the data goes out before the end of the
        // connection.
        if (closeAfter) QTimer::singleShot(at + 20, s, [s] { s->disconnectFromHost(); });
      }
    });
  }
  int Port() const { return server.serverPort(); }

  QTcpServer server;
  QElapsedTimer clock;
};

std::string Reply(const std::string& body) {
  // The length counts the body alone, so the client can tell that the reply is complete while the
  // connection stays open.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

class WebCheck : public AppFixture {
 protected:
  VersionServer server;

  void SetUp() override {
    AppFixture::SetUp();
    MakeApp();
    // Makes the result independent of the network of the machine that runs the tests.
    sys::Network::SetConnectedOverride(true);
    M::TestServerHost = "127.0.0.1";
    M::TestServerPort = server.Port();
  }

  int NewVersionWindows() const {
    int n = 0;
    for (auto& w : fw::Windows()) n += dynamic_cast<ETPhoneHomeWindow*>(w.get()) != nullptr;
    return n;
  }

  // Starts the check as start-up does and waits until its exchange ended.
  std::shared_ptr<ETPhoneHomeSocket> Check() {
    M::Global_CheckET();
    auto s = M::ETPhoneHomeCaller;
    EXPECT_TRUE(s);
    // The expectation above does not end the function, and the lines below use the pointer.
    if (!s) return s;
    EXPECT_TRUE(fwtest::RunUntil([&] { return s->Finished(); }));
    // Leaves time for what follows the end of the exchange, such as a window opening, before the
    // caller counts.
    fwtest::RunFor(50);
    return s;
  }
};

TEST_F(WebCheck, SendsExactlyTheThreeRequestLinesOneSecondLater) {
  server.pieces = {{0, Reply("Current Version: 6.1.5\r\n")}};
  // Restarted here, so that the connection time is measured from the check and not from the making
  // of the fixture.
  server.clock.restart();
  Check();
  EXPECT_EQ(server.request, "GET /GleanmasterVersion.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // A little under the full second, to allow for timer tolerance.
  EXPECT_GE(server.firstConnectionAtMs, 900);
  EXPECT_EQ(FileWebCheck()->Text(), "Disable Web Check");
}

TEST_F(WebCheck, NewerRepliesOpenTheWindowAlsoInPieces) {
  struct Case {
    const char* name;
    std::vector<VersionServer::Piece> pieces;
    bool close;
  } cases[] = {
      {"whole", {{0, Reply("Current Version: 6.2\r\n")}}, false},
      {"pieces",
       {{0, "HTTP/1.1 200 OK\r\n\r\nCurrent Ver"}, {80, "sion: 6."}, {80, "1.10\r\n"}},
       false},
      {"ended by the close", {{0, "HTTP/1.1 200 OK\r\n\r\nCurrent Version: 7"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the case "pieces" both the marker and the number are split, and only the joined text
    // reads 6.1.10. The last case has neither a line end nor a length, so the close is what
    // completes it.
    server.pieces = c.pieces;
    server.closeAfter = c.close;
    auto s = Check();
    EXPECT_EQ(NewVersionWindows(), 1);
    EXPECT_TRUE(s && s->ETPhoneHome);
    // Clears this case's window away, so that the next count starts from zero.
    fwtest::ResetFramework();
  }
}

// A version file without a final line end: judged at the end of its
// Content-Length, or, without one, at the time-out while the server keeps
// the connection open.
TEST_F(WebCheck, AVersionWithoutALineEndIsJudgedAtContentLengthOrTheTimeOut) {
  struct Case {
    const char* name;
    std::string reply;
    int timeoutMs;
    bool newer;
    bool timedOut;
  } cases[] = {
      {"content length", Reply("Current Version: 6.2"), 20000, true, false},
      {"content length, not newer", Reply("Current Version: 6.1.5"), 20000, false, false},
      {"no length, time-out", "HTTP/1.1 200 OK\r\n\r\nCurrent Version: 6.2", 600, true, true},
      {"length not reached", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nCurrent Version: 6.2",
       600, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    // With 20000 ms a case must finish by its length, well before the time-out; with 600 ms it has
    // to run into it. In "length not reached" the body has 20 bytes of the 40 announced.
    M::TestReplyTimeoutMs = c.timeoutMs;
    server.pieces = {{0, c.reply}};
    auto s = Check();
    EXPECT_EQ(NewVersionWindows(), c.newer ? 1 : 0);
    // A time-out does not discard the reply: the text received so far is still judged, so both
    // steps are recorded.
    EXPECT_EQ(Has("webcheck: timed out"), c.timedOut);
    EXPECT_TRUE(Has(c.newer ? "webcheck: newer" : "webcheck: not newer"));
    fwtest::ResetFramework();
  }
}

TEST(VersionRule, AReplyIsCompleteAtItsContentLength) {
  struct Case {
    const char* reply;
    bool complete;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", true},
      {"HTTP/1.1 200 OK\r\ncontent-length:3\r\n\r\nabcd", true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabc", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", false},  // header not ended
      {"HTTP/1.1 200 OK\r\n\r\nabc", false},                // no length
      {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nabc", false},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 1\r\n\r\nabc", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", false},
  };
  // The header name must match as a whole, in upper or lower case, so X-Content-Length does not
  // count. A body longer than announced is complete too, as with four bytes for a length of 3. A
  // length that is no number or is too large leaves the reply incomplete.
  for (const auto& c : cases) EXPECT_EQ(M::Local_ReplyComplete(c.reply), c.complete) << c.reply;
}

// The start-up check replaced by the menu command before it connected still
// makes its exchange and opens its own window.
TEST_F(WebCheck, AReplacedCheckStillJudgesItsReply) {
  server.pieces = {{0, Reply("Current Version: 6.2\r\n")}};
  M::Global_CheckET();
  auto first = M::ETPhoneHomeCaller;
  ASSERT_TRUE(first);
  // The test holds the replaced socket weakly, so that it does not itself keep it alive.
  std::weak_ptr<ETPhoneHomeSocket> weakFirst = first;
  first.reset();
  App()->HandleMenu("FileWebCheck");  // off
  App()->HandleMenu("FileWebCheck");  // on: a new socket connects at once
  auto second = M::ETPhoneHomeCaller;
  ASSERT_TRUE(fwtest::RunUntil(
      [&] {
        // A socket already gone counts as finished here; the connection and window counts below
        // show that it did its work first.
        auto f = weakFirst.lock();
        return (!f || f->Finished()) && second->Finished();
      },
      20000));
  fwtest::RunFor(50);
  EXPECT_EQ(server.connections, 2);
  EXPECT_EQ(NewVersionWindows(), 2);
}

TEST_F(WebCheck, OtherRepliesOpenNothing) {
  M::TestReplyTimeoutMs = 400;
  // 71680 bytes before the marker. The reply is given up for its length, although the 9 behind the
  // padding would be newer.
  const std::string padding(70 * 1024, 'x');
  struct Case {
    const char* name;
    std::vector<VersionServer::Piece> pieces;
    bool close;
    const char* step;
  } cases[] = {
      {"equal", {{0, Reply("Current Version: 6.1.5\r\n")}}, false, "webcheck: not newer"},
      {"older", {{0, Reply("Current Version: 6.0.9\r\n")}}, false, "webcheck: not newer"},
      {"pre-release", {{0, Reply("Current Version: 6.1.5b1\r\n")}}, false, "webcheck: not newer"},
      {"build word",
       {{0, Reply("Current Version: 6.1.5 build 7\r\n")}},
       false,
       "webcheck: not newer"},
      {"malformed", {{0, Reply("Current Version: soon\r\n")}}, false, "webcheck: not newer"},
      {"marker twice",
       {{0, Reply("Current Version: 7\r\nCurrent Version: 8\r\n")}},
       false,
       "webcheck: not newer"},
      {"no marker, closed", {{0, Reply("nothing to see\r\n")}}, true, "webcheck: not newer"},
      {"silent", {}, false, "webcheck: timed out"},
      {"oversized",
       {{0, "HTTP/1.1 200 OK\r\n\r\n" + padding + "Current Version: 9\r\n"}},
       false,
       "webcheck: reply too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    server.pieces = c.pieces;
    server.closeAfter = c.close;
    Check();
    EXPECT_EQ(NewVersionWindows(), 0);
    EXPECT_TRUE(Has(c.step));
  }
}

TEST_F(WebCheck, SilentWithoutNetworkServerSettingOrWhenSwitchedOff) {
  struct Case {
    const char* name;
    bool network;
    bool server;
    bool disabled;
    const char* caption;
  } cases[] = {
      {"no network", false, true, false, "Disable Web Check"},
      {"no server setting", true, false, false, "Disable Web Check"},
      {"checks off", true, true, true, "Enable Web Check"},
  };
  // Version 9 would open a window if an exchange took place after all.
  server.pieces = {{0, Reply("Current Version: 9\r\n")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys::Network::SetConnectedOverride(c.network);
    M::TestServerHost = c.server ? "127.0.0.1" : "";
    M::TestServerPort = server.Port();
    G::gPrefsDisableFutureVersionChecks = c.disabled;
    // Drops the socket of the case before, so that the checks below see what this call made.
    M::ETPhoneHomeCaller.reset();
    M::Global_CheckET();
    EXPECT_EQ(FileWebCheck()->Text(), c.caption);
    if (c.disabled) {
      EXPECT_FALSE(M::ETPhoneHomeCaller);
    } else {
      ASSERT_TRUE(M::ETPhoneHomeCaller);
      // Without a network or a server the socket is still made, but it gets no address and no
      // delayed connection.
      EXPECT_TRUE(M::ETPhoneHomeCaller->Address.empty());
      EXPECT_FALSE(M::ETPhoneHomeCaller->Delayed);
    }
    // Runs past the one-second delay, so that a connection wrongly planned would show up.
    fwtest::RunFor(1300);
    EXPECT_EQ(server.connections, 0);
    EXPECT_EQ(NewVersionWindows(), 0);
  }
}

TEST_F(WebCheck, MenuCommandSwitchingOnConnectsAtOnceAndOpensOneWindowPerSocket) {
  server.pieces = {{0, Reply("Current Version: 6.2\r\n")}};
  // The menu command toggles the setting, so starting from disabled makes the first use switch
  // checks on.
  G::gPrefsDisableFutureVersionChecks = true;
  server.clock.restart();
  App()->HandleMenu("FileWebCheck");
  EXPECT_TRUE(Has("write prefs false"));
  auto s = M::ETPhoneHomeCaller;
  ASSERT_TRUE(s);
  ASSERT_TRUE(fwtest::RunUntil([&] { return s->Finished(); }));
  EXPECT_LT(server.firstConnectionAtMs, 800);  // at once, not after the connector's second
  fwtest::RunFor(1300);                        // the connector fires: no second exchange
  EXPECT_EQ(server.connections, 1);
  EXPECT_EQ(NewVersionWindows(), 1);
  // Off and on again: the new socket has no window yet and opens its own.
  App()->HandleMenu("FileWebCheck");
  App()->HandleMenu("FileWebCheck");
  auto s2 = M::ETPhoneHomeCaller;
  // The old socket is still held by s, so a different pointer proves that a new one was made.
  ASSERT_NE(s2, s);
  ASSERT_TRUE(fwtest::RunUntil([&] { return s2->Finished(); }));
  EXPECT_EQ(NewVersionWindows(), 2);
}

}  // namespace
