// The option lines of the scan, extent, preview and recovery, piece by piece,
// and the resume offset.

#include <gtest/gtest.h>

#include "devicemap/devicemap.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/ShellPaths.h"
#include "framework/checkbox.h"
#include "framework/listbox.h"
#include "privileged/ShellModule.h"
#include "scan_runs_support.h"
#include "system/locations.h"

using namespace srtest;

namespace {

// One index stands for the same file in all six arrays, so they are extended together. The list
// box is left without rows, which lets a test have files in the model and nothing selected.
void AddFound(DriveRetroveWindow& w, const std::string& ext, const std::string& type, double start,
              double length, const std::string& source) {
  w.array_extension.push_back(ext);
  w.array_type.push_back(type);
  w.array_start.push_back(start);
  w.array_length.push_back(length);
  w.array_source.push_back(source);
  w.array_done.push_back(false);
}

// Calls the functions that compose the scanner's option lines and compares whole strings, blanks
// included. The device is 2 MiB, hence the 2097152 behind -t. The format is set to "disk " with
// its trailing blank, which goes into the line as it stands.
class ScanOptionLines : public ScanRunsTest {
 protected:
  void SetUp() override {
    ScanRunsTest::SetUp();
    device = AttachDisk(RawImage("one.img", 2 << 20, {}));
    w = OpenForDevice(device);
    w->myformat = "disk ";
    w->dablocksizeyo = "512";
    kinds = ShellModule::gCLIPath + "CarvelightKinds//";
  }
  // Makes the custom-formats file exist (its folder holds a blank).
  std::string MakeCustomFormats() {
    // The lookup gives nothing while the folder is missing, so the folder is made and the lookup
    // repeated. Once the file exists, lines composed later in the same test carry -c, so plain
    // lines have to be checked first.
    auto file = DriveRetroveFunctions::FS_GetPatternTypes();
    if (!file) {
      fs::create_directories(sys::LocationPath(sys::Location::ApplicationSupport) + "/Brambletide");
      file = DriveRetroveFunctions::FS_GetPatternTypes();
    }
    EXPECT_TRUE(file);
    WriteFile(file->Path(), "x");
    return gBrambletideGlobals1::FS_FolderItemToUnescapedUnixPath(file);
  }
  std::string device, kinds;
  std::shared_ptr<DriveRetroveWindow> w;
};

// A trailing blank in the format shows up as a second blank before -a. The embedded-files box
// lengthens the -x filter from 11111 to 111111. The case with custom formats stands last because
// its file stays in place.
TEST_F(ScanOptionLines, WholeDeviceLine) {
  struct Case {
    const char* name;
    const char* format;
    bool embedded;
    bool custom;
    std::string want;
  };
  const std::string head = "-v -o 0 -l 2097152 -t 2097152 -b 512";
  for (const Case& c : std::vector<Case>{
           {"unmounted disk", "disk ", false, false, head + " -x 11111 -e disk  -a "},
           {"mounted volume", "disk", false, false, head + " -x 11111 -e disk -a "},
           {"embedded files", "CD ", true, false, head + " -x 111111 -e CD  -a "},
           {"custom formats", "disk", false, true, head + " -x 11111 -e disk -a "},
       }) {
    SCOPED_TRACE(c.name);
    w->myformat = c.format;
    w->CheckBox3->Value(c.embedded);
    std::string want = c.want + kinds;
    if (c.custom) want += " -c " + MakeCustomFormats() + "//";
    EXPECT_EQ(w->Setup_WholeDeviceLine(), want);
    EXPECT_EQ(w->rangesindex, 0);
    // Composing the line also switches the window to whole-device mode: -1 here makes the prompt
    // handler use its queue instead of extents.
    EXPECT_EQ(w->rangesmax, -1);
  }
  EXPECT_NE(MakeCustomFormats().find(' '), std::string::npos) << "the path keeps its blank";
}

// A resumed scan goes back to the start of the third file from the end, or to the first file when
// there are fewer than three. Ten files give index 7, start 4096 * 8 = 32768, and leave 2097152 -
// 32768 = 2064384 bytes for -l. With changed set, the scan begins at 0 whatever was found.
TEST_F(ScanOptionLines, ResumeOffset) {
  struct Case {
    int files;
    bool changed;
    double want;  // index of the file whose start is the offset, or -1 for 0
  } cases[] = {{0, false, -1}, {1, false, 0},  {3, false, 0},
               {4, false, 1},  {10, false, 7}, {10, true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files << " files, changed " << c.changed);
    w->array_start.clear();
    w->array_extension.clear();
    w->array_type.clear();
    w->array_length.clear();
    w->array_source.clear();
    w->array_done.clear();
    for (int i = 0; i < c.files; ++i) AddFound(*w, "gif", "GIF", 4096.0 * (i + 1), 43, "s");
    w->changed = c.changed;
    const double offset = c.want < 0 ? 0 : w->array_start[static_cast<std::size_t>(c.want)];
    EXPECT_EQ(w->Setup_GetOffset(), offset);
    const std::string line = w->Setup_WholeDeviceLine();
    EXPECT_EQ(w->scanskipped, offset);
    // Converted to a whole number before printing, since std::to_string on a double would write
    // "32768.000000".
    const auto o = static_cast<std::uint64_t>(offset);
    EXPECT_EQ(line.substr(0, line.find(" -b ")), "-v -o " + std::to_string(o) + " -l " +
                                                     std::to_string((2 << 20) - o) + " -t 2097152");
  }
}

// The options stand in another order than in the whole-device line: -b comes before -l, and -t
// follows the format. Offset and length are passed in bytes, so 400 * 512 appears as 204800.
TEST_F(ScanOptionLines, ExtentLine) {
  EXPECT_EQ(w->Setup_SegmentLine(400 * 512, 10 * 512),
            "-v -o 204800 -b 512 -l 5120 -x 11111 -e disk  -t 2097152  -a " + kinds);
  w->myformat = "disk";
  const std::string custom = MakeCustomFormats();
  EXPECT_EQ(w->Setup_SegmentLine(0, 512), "-v -o 0 -b 512 -l 512 -x 11111 -e disk -t 2097152  -a " +
                                              kinds + " -c " + custom + "//");
}

TEST_F(ScanOptionLines, SourceLines) {
  EXPECT_EQ(w->Process_WriteName(), "-d " + devmap::DeviceFolder() + "r" + device + "//");
  // A name that is no device name never reaches the scanner.
  w->thedevice = "disk1; rm -rf /";
  EXPECT_EQ(w->Process_WriteName(), "");
}

// The name behind -p is a fixed one in the temporary folder, joined directly because that path
// already ends in a slash. The option -u appears for the MP3 file only; here its extension is in
// capitals, in the recovery test in small letters, and both count.
TEST_F(ScanOptionLines, PreviewLine) {
  AddFound(*w, "gif", "GIF", 4096, 43, "src");
  AddFound(*w, "MP3", "MP3 Audio", 8192, 1000, "src");
  const std::string tmp = gBrambletideGlobals1::FS_FolderItemToUnescapedUnixPath(
      sys::SpecialFolder(sys::Location::Temporary));
  ASSERT_EQ(tmp.back(), '/');
  EXPECT_EQ(w->Process_PreviewLine(0),
            "-o 4096 -b 512 -l 43 -h GIF// -t 2097152  -x 11111 -e disk "
            " -a " +
                kinds + " -w -s -p " + tmp + "789012347891//");
  w->myformat = "disk";
  EXPECT_EQ(w->Process_PreviewLine(1),
            "-o 8192 -b 512 -l 1000 -h MP3 Audio// -t 2097152  -x 11111 "
            "-e disk -a " +
                kinds + " -u  -w -s -p " + tmp + "789012347891//");
  // The embedded-files box does not reach the preview's filter.
  w->CheckBox3->Value(true);
  EXPECT_NE(w->Process_PreviewLine(0).find(" -x 11111 -e"), std::string::npos);
}

TEST_F(ScanOptionLines, RecoveryPrefixSuffixAndLine) {
  AddFound(*w, "gif", "GIF", 4096, 43, "src");
  AddFound(*w, "mp3", "MP3", 8192, 1000, "src");
  const fs::path chosen = root / "out dir";
  fs::create_directories(chosen);
  w->Output_Folder = sys::GetFolderItem(chosen.string());
  // The box would change the -x filter of a whole-device scan; the prefix expected below still has
  // 11111.
  w->CheckBox3->Value(true);  // the recovery keeps its own filter
  // With an empty list the thread makes the dated folder and its lines only.
  w->Thread_GeneralRetrove_Run();
  ASSERT_TRUE(w->Output_Folder);
  // The thread replaces the chosen folder by a new dated one inside it, so from here on
  // Output_Folder names the place the files go to.
  EXPECT_EQ(w->Output_Folder->Parent()->Path(), chosen.string());
  EXPECT_TRUE(w->Output_Folder->Directory());
  EXPECT_EQ(w->Output_Folder->Name().rfind("Retrove ", 0), 0u);
  EXPECT_EQ(w->Output_Folder->Name().find_first_of("/:"), std::string::npos);
  EXPECT_FALSE(w->myprogress) << "no progress window for an empty list";
  EXPECT_EQ(w->prefix, "-b 512 -x 11111 -e disk  -a " + kinds + " ");
  EXPECT_EQ(w->suffix, w->Output_Folder->Path() + "///");
  EXPECT_EQ(w->array_selected.size(), 2u);

  w->filecounter = 1;
  EXPECT_EQ(w->Process_RecoveryLine(0),
            w->prefix + "-o 4096 -f 1 -l 43 -h GIF//  -t 2097152  -p " + w->suffix);
  w->filecounter = 2;
  EXPECT_EQ(w->Process_RecoveryLine(1), w->prefix +
                                            "-o 8192 -u -f 2 -l 1000 -h MP3//  -t 2097152 "
                                            " -p " +
                                            w->suffix);

  // A second recovery into the same folder on the same day, with custom formats.
  const std::string custom = MakeCustomFormats();
  // The chosen folder has to be set again, because the first run left Output_Folder pointing at
  // its own dated folder and the second would be nested in it. The name is already taken, so the
  // new folder gets " 1" at its end.
  w->Output_Folder = sys::GetFolderItem(chosen.string());
  w->Thread_GeneralRetrove_Run();
  EXPECT_EQ(w->Output_Folder->Name().substr(w->Output_Folder->Name().size() - 2), " 1");
  EXPECT_EQ(w->prefix, "-b 512 -x 11111 -e disk  -a " + kinds + " -c " + custom + "// ");
}

// A file source has no -t in any of its lines, although -l still gives the length to scan (1048576
// for the 1 MiB image), and its path is used without the device folder. On a device, the one file
// at 4096 would make the scan resume there; here the offset stays 0.
TEST_F(ScanOptionLines, FileSourceLinesHaveNoDeviceSize) {
  const fs::path image = RawImage("file source.img", 1 << 20, {});
  auto f = fw::New<DriveRetroveWindow>(sys::GetFolderItem(image.string()));
  ASSERT_TRUE(f->IsOpen());
  EXPECT_EQ(f->thedevice, image.string());
  EXPECT_EQ(f->dablocksizeyo, "512");
  EXPECT_EQ(f->devsize, 1 << 20);
  EXPECT_EQ(f->myformat, "disk");
  EXPECT_FALSE(f->CheckBox1->Enabled());
  EXPECT_EQ(f->Title(), "Retrove : file source.img");
  EXPECT_EQ(f->Setup_WholeDeviceLine(), "-v -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + kinds);
  EXPECT_EQ(f->Process_WriteName(), "-d " + image.string() + "//");
  AddFound(*f, "gif", "GIF", 4096, 43, image.string());
  EXPECT_EQ(f->Setup_GetOffset(), 0) << "a file source never resumes";
  const std::string preview = f->Process_PreviewLine(0);
  EXPECT_EQ(preview.rfind("-o 4096 -b 512 -l 43 -h GIF//  -x 11111 -e disk -a ", 0), 0u) << preview;
  EXPECT_EQ(preview.find("-t "), std::string::npos);
  f->prefix = "P ";
  f->suffix = "S//";
  f->filecounter = 3;
  EXPECT_EQ(f->Process_RecoveryLine(0), "P -o 4096 -f 3 -l 43 -h GIF//  -p S//");
}

}  // namespace
