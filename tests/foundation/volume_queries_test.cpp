/*
 * Checks how a volume's format and the udisksd process id are worked out from command output,
 * using canned replies in place of the machine's own. FakeShell puts itself behind two global
 * hooks, logs each command line and chooses a reply from its text. The number of logged commands
 * shows where a format decision stopped. Because the hooks are global, a FakeShell has to be gone
 * before a test that wants the real shell.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/ShellCommand.h"
#include "foundation/VolumeQueries.h"
#include "system/locations.h"

namespace {

namespace g = gBrambletideGlobals1;

// Answers commands by the first word that tells them apart.
class FakeShell {
 public:
  FakeShell(std::string leaf, std::string hint, std::string info, std::string ps = "")
      : leaf_(std::move(leaf)), hint_(std::move(hint)), info_(std::move(info)), ps_(std::move(ps)) {
    g::CommandRunnerHook = [this](const std::string& command) {
      commands.push_back(command);
      // Both ioreg commands start alike, so they are told apart by their final grep; diskutil and
      // ps are recognised by how they start.
      if (command.find("grep Leaf") != std::string::npos) return leaf_;
      if (command.find("Content\\ Hint") != std::string::npos) return hint_;
      if (command.rfind("diskutil", 0) == 0) return info_;
      if (command.rfind("ps ", 0) == 0) return ps_;
      return std::string();
    };
    g::KnownDeviceHook = [](const std::string& d) { return d.rfind("disk", 0) == 0; };
  }
  ~FakeShell() {
    // The command hook holds this object's address, so it must not outlive the object.
    g::CommandRunnerHook = nullptr;
    g::KnownDeviceHook = nullptr;
  }
  std::vector<std::string> commands;

 private:
  std::string leaf_, hint_, info_, ps_;
};

// One command means the Leaf answer settled it, two that the content hint named HFS, three that
// diskutil was asked as well. In the whole disk case the first Leaf line says No, and the Yes
// after it does not count.
TEST(VolumeFormat, DecisionTable) {
  const std::string yes = "    | |   \"Leaf\" = Yes\r";
  struct Case {
    const char* what;
    std::string leaf, hint, info;
    std::string expected;
    size_t commands;
  } cases[] = {
      {"HFS on GPT", yes, "  \"Content Hint\" = \"48465300-0000-11AA-AA11-00306543ECAC\"\r", "",
       "applehfs", 2},
      {"HFS hint in lower case", yes, "\"Content Hint\" = \"apple_hfs\"\r", "", "applehfs", 2},
      {"FAT", yes, "\"Content Hint\" = \"DOS_FAT_32\"\r", "   File System:   MS-DOS FAT32\r",
       "msdos", 3},
      {"NTFS", yes, "\"Content Hint\" = \"Windows_NTFS\"\r", "File System: NTFS\r", "ntfs", 3},
      {"HFS+ by diskutil", yes, "", "   File System:   Journaled HFS+\r", "applehfs", 3},
      {"UFS", yes, "\"Content Hint\" = \"\"\r", "File System: UFS\r", "", 3},
      {"whole disk", "\"Leaf\" = No\r\"Leaf\" = Yes\r", "", "", "", 1},
      {"unknown to ioreg", "", "", "", "", 1},
      {"leaf yes in lower case", "\"Leaf\" = yes\r", "\"Content Hint\" = \"Apple_HFS\"", "",
       "applehfs", 2},
  };
  for (const auto& c : cases) {
    FakeShell shell(c.leaf, c.hint, c.info);
    EXPECT_EQ(g::FS_GetVolumeFormat("disk2s1"), c.expected) << c.what;
    EXPECT_EQ(shell.commands.size(), c.commands) << c.what;
  }
}

TEST(VolumeFormat, CommandLinesQuoteTheMappedName) {
  // An empty hint forces the third command, so one call yields all three lines to compare.
  FakeShell shell("\"Leaf\" = Yes", "", "File System: MS-DOS");
  g::FS_GetVolumeFormat("disk2s1");
  ASSERT_EQ(shell.commands.size(), 3u);
  EXPECT_EQ(shell.commands[0],
            "ioreg -w 0 -c IOMedia |grep -A 25 -B 25 'disk2s1'|grep -B 40 \\|\\ \\}|grep -A 40 "
            "\\|\\ \\{|grep Leaf");
  EXPECT_EQ(shell.commands[1],
            "ioreg -w 0 -c IOMedia |grep -A 25 -B 25 -m 1 'disk2s1'|grep -B 40 \\|\\ \\}|grep -A "
            "40 \\|\\ \\{|grep Content\\ Hint");
  EXPECT_EQ(shell.commands[2], "diskutil info 'disk2s1'|grep File\\ System\\:");
}

TEST(VolumeFormat, UnknownNamesRunNothing) {
  FakeShell shell("\"Leaf\" = Yes", "\"Content Hint\" = \"Apple_HFS\"", "");
  for (const char* bad : {"sda1; rm -rf /", "$(reboot)", "", "other"})
    EXPECT_EQ(g::FS_GetVolumeFormat(bad), "") << bad;
  EXPECT_TRUE(shell.commands.empty());
  // The fake hook accepts anything starting with "disk", this name included, so it is removed to
  // let the real map decide. The command hook stays, so a command would be logged and not run.
  g::KnownDeviceHook = nullptr;
  EXPECT_EQ(g::FS_GetVolumeFormat("disk2s1; reboot"), "");  // the real map rejects it too
  EXPECT_TRUE(shell.commands.empty());
}

// Leading blanks are skipped and the first line wins; a line that does not begin with a number
// gives 0.
TEST(ArbitrationDaemon, ProcessIdFromFirstLine) {
  struct Case {
    std::string ps;
    int pid;
  } cases[] = {
      {"   24 ?        Ssl    0:01 /usr/libexec/udisks2/udisksd\r", 24},
      {"12345 ?  S 0:00 udisksd\r  77 ? S 0:00 udisksd\r", 12345},
      {"", 0},
      {"udisksd 12\r", 0},
  };
  for (const auto& c : cases) {
    FakeShell shell("", "", "", c.ps);
    EXPECT_EQ(g::FS_GetArbitrationPID(), c.pid) << c.ps;
    ASSERT_EQ(shell.commands.size(), 1u);
    EXPECT_EQ(shell.commands[0], "ps -axww|grep udisksd|grep -v grep");
  }
}

TEST(ArbitrationDaemon, DefaultFolderOnlyWithoutTheDaemon) {
  {
    // The inner block destroys this shell and clears its hooks before the next one installs its
    // own.
    FakeShell shell("", "", "", "  301 ? Ssl 0:00 udisksd\r");
    EXPECT_EQ(g::FS_GetOutputDefaultFolder(), nullptr);
  }
  FakeShell shell("", "", "", "");
  const auto folder = g::FS_GetOutputDefaultFolder();
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Path(), sys::LocationPath(sys::Location::Volumes));
}

TEST(ArbitrationDaemon, RealPsRuns) {
  // Whatever the machine runs, the real pipeline answers without hanging.
  EXPECT_GE(g::FS_GetArbitrationPID(), 0);
}

}  // namespace
