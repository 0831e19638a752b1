// The hand-off to the helper applications and the removal of preview files.
#include <gtest/gtest.h>

#include "handoff_support.h"
#include "scan/DriveRetroveFunctions.h"
#include "system/FolderItem.h"
#include "system/locations.h"

namespace F = DriveRetroveFunctions;
using namespace handofftest;

namespace {

// Gives each test its own Scratch. TearDown runs before the members are destroyed, so the
// framework is reset while scratch still exists.
class HandOff : public ::testing::Test {
 protected:
  void TearDown() override { fwtest::ResetFramework(); }
  Scratch scratch;

  fs::path Temp() { return sys::SpecialFolder(sys::Location::Temporary)->Path(); }
  // Directory iteration has no fixed order, so the names are sorted to compare with a written
  // list.
  std::vector<std::string> TempNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Temp())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(HandOff, RemovePreviewTakesOnlyPreviewFiles) {
  ASSERT_TRUE(sys::SpecialFolder(sys::Location::Temporary)->Exists() ||
              sys::SpecialFolder(sys::Location::Temporary)->CreateAsFolder());
  // The number must be the whole name or be followed by a dot; what comes after the dot does not
  // matter. An extra digit or a prefix keeps the file.
  for (const char* name : {"789012347891", "789012347891.jpg", "789012347891.tar.gz",
                           "7890123478912.jpg", "a.789012347891", "other.txt"})
    WriteFile(Temp() / name, "x");
  F::Retrove_RemovePreview();
  EXPECT_EQ(TempNames(),
            (std::vector<std::string>{"7890123478912.jpg", "a.789012347891", "other.txt"}));
  F::Retrove_RemovePreview();  // nothing left to do
  EXPECT_EQ(TempNames().size(), 3u);
}

TEST_F(HandOff, RemovePreviewStopsAtOneHundredACall) {
  ASSERT_TRUE(sys::SpecialFolder(sys::Location::Temporary)->Exists() ||
              sys::SpecialFolder(sys::Location::Temporary)->CreateAsFolder());
  // All 150 names match, so the first call leaves 50 and the second clears them.
  for (int i = 0; i < 150; ++i) WriteFile(Temp() / ("789012347891." + std::to_string(i)), "x");
  F::Retrove_RemovePreview();
  EXPECT_EQ(TempNames().size(), 50u);
  F::Retrove_RemovePreview();
  EXPECT_TRUE(TempNames().empty());
}

TEST_F(HandOff, PathFileHoldsOnlyTheLastItem) {
  const fs::path folder = scratch.root / "out folder";
  fs::create_directories(folder);
  sys::SetResourcesFolder((scratch.root / "no resources").string());  // no helper to launch
  // Both calls return true although no helper can be started, so the result does not tell whether
  // one is running.
  EXPECT_TRUE(F::Retrove_RenameFiles(sys::FolderItem::FromPath((scratch.root / "first").string())));
  EXPECT_TRUE(F::Retrove_RenameFiles(sys::FolderItem::FromPath(folder.string())));
  EXPECT_EQ(ReadFile(scratch.PathFile()), folder.string() + "\n");
  // A preview goes through the same file as a rename, so the latest hand-off of either kind
  // replaces the one before.
  F::Retrove_ShowPreview(sys::FolderItem::FromPath("/tmp/x.jpg"));
  EXPECT_EQ(ReadFile(scratch.PathFile()), "/tmp/x.jpg\n");
}

TEST_F(HandOff, RenameFilesWithoutAFolderIsAnError) {
  EXPECT_FALSE(F::Retrove_RenameFiles(nullptr));
  // A null folder is refused before anything is written.
  EXPECT_FALSE(fs::exists(scratch.PathFile()));
}

TEST_F(HandOff, UnwritablePathFileLaunchesNothing) {
  // The obstacle below only means something in the folder the hand-off uses, so the test stops
  // here if that is not the expected one.
  ASSERT_EQ(scratch.folder, (scratch.runtime / "Brambletide").string() + "/");
  // A folder where the file should be: it can be neither deleted nor created.
  fs::create_directories(scratch.PathFile() / "in the way");
  F::Retrove_ShowPreview(sys::FolderItem::FromPath("/etc/hostname"));
  // There is no event to wait for when nothing should happen. The loop runs for a second and a
  // half so that a helper started by mistake has time to leave a trace.
  fwtest::RunFor(1500);
  EXPECT_EQ(scratch.Trace(), "");
}

TEST_F(HandOff, GlimpseryShowsEachHandedFileAndQuitsOnTheMessage) {
  WriteFile(scratch.root / "note.txt", "hello, preview\n");
  // The length is given because the leading NUL would otherwise end the string at once.
  WriteFile(scratch.root / "blob.bin", std::string("\x00\x01\x02\x03", 4));
  F::Retrove_ShowPreview(sys::FolderItem::FromPath((scratch.root / "note.txt").string()));
  ASSERT_TRUE(scratch.TraceHas("show 2 " + (scratch.root / "note.txt").string()))
      << scratch.Trace();
  // The second hand-off has to reach a running copy, so wait until its socket exists.
  ASSERT_TRUE(fwtest::RunUntil([] { return fs::exists(sys::HelperSocketPath("GlmY")); }));
  // Launched again: the running copy shows the new file; no second copy stays.
  F::Retrove_ShowPreview(sys::FolderItem::FromPath((scratch.root / "blob.bin").string()));
  ASSERT_TRUE(scratch.TraceHas("show 3 " + (scratch.root / "blob.bin").string()))
      << scratch.Trace();
  F::Retrove_QuitHelpers();
  ASSERT_TRUE(scratch.TraceHas("quit")) << scratch.Trace();
  // The trace may be written before the program has gone, so keep sending until the message can no
  // longer be delivered.
  EXPECT_TRUE(fwtest::RunUntil([] { return !sys::SendAppleEvent("aevt", "rapp", "GlmY"); }));
}

TEST_F(HandOff, TitlemenderRenamesTheHandedFolder) {
  const fs::path folder = scratch.root / "Retrove out";
  // An ID3v1 tag is enough for a name.
  std::string mp3(400, '\0');
  // An ID3v1 tag is the last 128 bytes of a file: 3 for "TAG", 30 each for title and artist, then
  // 65 for album, year, comment and genre. The title is padded 10 + 20 and the artist 11 + 19; any
  // other padding would shift the fields after it.
  std::string tag = "TAG";
  tag += std::string("Song Title") + std::string(20, '\0');
  tag += std::string("Some Artist") + std::string(19, '\0');
  tag += std::string(30 + 4 + 30 + 1, '\0');
  WriteFile(folder / "f1000.mp3", mp3 + tag);
  WriteFile(folder / "f2000.dat", "nothing to name");
  ASSERT_TRUE(F::Retrove_RenameFiles(sys::FolderItem::FromPath(folder.string())));
  // The file without a tag counts as unnamed, not as failed, and keeps its name.
  ASSERT_TRUE(scratch.TraceHas("done renamed=1 unnamed=1 failed=0")) << scratch.Trace();
  EXPECT_TRUE(fs::exists(folder / "Some Artist - Song Title.mp3"));
  EXPECT_TRUE(fs::exists(folder / "f2000.dat"));
  F::Retrove_QuitHelpers();
  EXPECT_TRUE(scratch.TraceHas("quit")) << scratch.Trace();
}

}  // namespace
