#pragma once
// Shared set-up of the installation tests: the privileged tests' scratch
// folder and stand-in sudo, a Resources folder with small stand-ins for the
// tools, and the folders the windows work in.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../privileged/privileged_test_support.h"
#include "foundation/ShellPaths.h"

namespace installtest {

using namespace privtest;

inline const std::vector<std::string> kTools = {"Voidscout", "Carvelight", "CarvelightKinds",
                                                "CarvelightMotifs"};

// The two starts the windows run under: a normal one, and the boot disc
// (already root, no sudo).
struct Start {
  const char* name;
  bool bootDisc;
};
inline constexpr Start kStarts[] = {{"normal start", false}, {"boot disc, no sudo", true}};

class InstallTest : public PrivilegedTest {
 protected:
  void SetUp() override {
    PrivilegedTest::SetUp();
    g::gInstallCLI = kTools;
    tools = root / "home/opt/Brambletide";
    staging = root / "home/data/Brambletide";
    trash = root / "home/data/Trash/files";
    prefs = root / "home/config/Gleanmaster Prefs";
    WriteTool("Voidscout", "#!/bin/sh\necho voidscout\n");
    WriteTool("Carvelight", "#!/bin/sh\necho carvelight\n");
    WriteTool("CarvelightMotifs", "#!/bin/sh\necho motifs\n");
    WriteFile(resources / "CarvelightKinds/jpeg.kind", "jpeg");
    WriteFile(resources / "CarvelightKinds/archives/zip.kind", "zip");
    ::chmod((resources / "CarvelightKinds/jpeg.kind").c_str(), 0644);
  }

  void TearDown() override {
    g::gInstallCLI.clear();
    g::gInstallApp.clear();
    g::gInstallAppCode.clear();
    g::myurl.clear();
    PrivilegedTest::TearDown();
  }

  void WriteTool(const std::string& name, const std::string& text) {
    WriteFile(resources / name, text);
    ::chmod((resources / name).c_str(), 0700);
  }

  // Mode bits of an entry (links not followed), -1 when missing.
  static int Mode(const fs::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return -1;
    return st.st_mode & 07777;
  }

  // Every entry below a folder, relative, sorted.
  static std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      out.push_back(fs::relative(it->path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path tools, staging, trash, prefs;
};

// What the install and uninstall windows lay out alike: the size and
// colour, the controls' places, the start button, the empty progress bar
// and a queue that ends its shell when done.
template <class Window>
void ExpectSharedLayout(const Window& w, const std::string& caption) {
  EXPECT_EQ(w.Title(), caption);
  EXPECT_EQ(w.Width(), 480);
  EXPECT_EQ(w.Height(), 308);
  EXPECT_FALSE(w.Resizeable());
  EXPECT_EQ(w.BackColor(), fw::RGB(0xE6, 0xE6, 0xE6));
  struct Box {
    std::shared_ptr<fw::RectControl> c;
    int l, t, wd, h;
  } boxes[] = {{w.Rectangle1, 0, 220, 480, 60},    {w.Canvas1, 176, 10, 128, 128},
               {w.ProgressBar1, 10, 195, 460, 12}, {w.PushButton1, 130, 235, 220, 30},
               {w.Canvas2, 0, 280, 480, 28},       {w.StaticText1, 10, 145, 460, 40}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.c->Name());
    EXPECT_EQ(b.c->Left(), b.l);
    EXPECT_EQ(b.c->Top(), b.t);
    EXPECT_EQ(b.c->Width(), b.wd);
    EXPECT_EQ(b.c->Height(), b.h);
  }
  EXPECT_EQ(w.PushButton1->Caption(), caption);
  EXPECT_EQ(w.PushButton1->HelpTag(), "Click here to start this procedure.");
  EXPECT_TRUE(w.PushButton1->Default());
  EXPECT_EQ(w.ProgressBar1->Maximum(), 100);
  EXPECT_TRUE(w.gAuthenticatedShell1->KillWhenDone);
}

}  // namespace installtest
