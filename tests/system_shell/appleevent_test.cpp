// Messages to helper applications over their signature sockets.
#include "system/appleevent.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "system/helper_listener.h"
#include "test_support.h"

using glmtest::WaitFor;

namespace {

// Points the sockets at a folder named after this process, so that the tests neither reach real
// helpers nor disturb a parallel run. SetUp removes the folder but does not create it;
// ListenerReceivesEvents relies on that to see how Listen() makes it.
class HelperMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("glm-ae-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    sys::SetPrivateRuntimeFolder(dir_.string());
  }
  void TearDown() override {
    sys::SetPrivateRuntimeFolder("");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(HelperMessages, ListenerReceivesEvents) {
  sys::HelperListener helper("GlmY");
  std::vector<std::pair<std::string, std::string>> got;
  helper.Received = [&](const std::string& c, const std::string& i) { got.emplace_back(c, i); };
  ASSERT_TRUE(helper.Listen());
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  // Listen() created the folder, and only its owner may have any access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_TRUE(sys::SendAppleEvent("Quit", "Quit", "GlmY"));
  EXPECT_TRUE(sys::HandOffToRunningHelper("GlmY"));
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Quit", "TmnD"));  // nobody listens there
  // A successful send does not have to mean that the handler has run already, so the events are
  // awaited.
  ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
  EXPECT_EQ(got[0], std::make_pair(std::string("Quit"), std::string("Quit")));
  // The hand-off to a running helper arrives as the pair aevt and rapp, which must not be taken
  // for a request to quit.
  EXPECT_EQ(got[1], std::make_pair(std::string("aevt"), std::string("rapp")));
  EXPECT_TRUE(sys::IsQuitEvent(got[0].first, got[0].second));
  EXPECT_TRUE(sys::IsQuitEvent("aevt", "quit"));
  EXPECT_FALSE(sys::IsQuitEvent(got[1].first, got[1].second));
}

TEST_F(HelperMessages, SendReturnsAtOnceWithoutListener) {
  {
    // A listener that has gone leaves nothing that answers.
    sys::HelperListener gone("TmnD");
    ASSERT_TRUE(gone.Listen());
  }
  // A socket file left by a helper that crashed.
  {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = sys::HelperSocketPath("Stale");
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // Bound but never listening: bind creates the socket file, and closing the descriptor leaves
    // it behind, so connecting to it is refused.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Quit", "Stale"));
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Quit", "TmnD"));
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Quit", "GlmY"));
  // The limit covers all three failed sends together.
  EXPECT_LT(t.elapsed(), 1000);
}

TEST_F(HelperMessages, OneListenerPerSignature) {
  sys::HelperListener first("GlmY");
  ASSERT_TRUE(first.Listen());
  // A second copy cannot take the signature; the running one gets the request.
  std::string got;
  first.Received = [&](const std::string&, const std::string& id) { got = id; };
  sys::HelperListener second("GlmY");
  // The signature is taken for as long as the first listener runs; Stop() below frees it for the
  // second.
  EXPECT_FALSE(second.Listen());
  EXPECT_TRUE(sys::HandOffToRunningHelper("GlmY"));
  ASSERT_TRUE(WaitFor([&] { return got == "rapp"; }));
  first.Stop();
  EXPECT_TRUE(second.Listen());
}

TEST_F(HelperMessages, InvalidInputIsRefused) {
  sys::HelperListener helper("GlmY");
  ASSERT_TRUE(helper.Listen());
  EXPECT_FALSE(sys::SendAppleEvent("", "Quit", "GlmY"));
  // Control characters such as tab and line feed are refused in either part of the message.
  EXPECT_FALSE(sys::SendAppleEvent("Qu\tit", "Quit", "GlmY"));
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Qu\nit", "GlmY"));
  // A slash in the signature would lead to a path outside the private folder.
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Quit", "../GlmY"));
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Quit", ""));
  EXPECT_EQ(sys::HelperSocketPath("a/b"), "");
  sys::HelperListener bad("x/y");
  EXPECT_FALSE(bad.Listen());
}

TEST_F(HelperMessages, SharedOrForeignFolderIsNotUsed) {
  std::filesystem::create_directories(dir_);
  // Group and others may now read the folder, which is enough to refuse it. Sending and listening
  // depend on the folder and fail with it.
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(sys::PrivateRuntimeFolder(), "");
  EXPECT_FALSE(sys::SendAppleEvent("Quit", "Quit", "GlmY"));
  sys::HelperListener helper("GlmY");
  EXPECT_FALSE(helper.Listen());
  chmod(dir_.c_str(), 0700);
  EXPECT_EQ(sys::PrivateRuntimeFolder(), dir_.string() + "/");
}

TEST(PrivateRuntimeFolder, DefaultIsPrivate) {
  std::string f = sys::PrivateRuntimeFolder();
  ASSERT_FALSE(f.empty());
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a directory would fail the next check.
  ASSERT_EQ(lstat(f.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  // No permission bit for group or others may be set.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
