// The build's parse and pruning rules over command output of our own, fed
// through the foundation's command runner.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "devices/DrivePictures.h"
#include "devices/gDriveBuildDriveListClass.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "devices_test_support.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gDialogWindow.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/text.h"
#include "framework/window.h"
#include "fw_test_support.h"
#include "support/dialog_answerer.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;
namespace R = AppResources;
using devtest::Key;
using devtest::Names;

// One media object: its BSD name, registry object name and property lines
// ("Key" = value as ioreg prints them, after the build's grep pipeline).
struct Object {
  // "ls" is matched against this name and the known-device hook compares it too, so an object that
  // a test removes from the canned list is gone for both.
  std::string name;
  std::string objectName;
  std::vector<std::string> lines;
};

// Stands in for the shell: Run answers each command from the canned data, and the known-device
// hook is answered from the same data. The listing is kept apart from the objects, so a test can
// list a name that has no object, list one twice, or leave one out.
class Canned {
 public:
  std::vector<std::string> listing;  // names "ls <folder>disk*" prints
  std::vector<Object> objects;
  std::map<std::string, std::string> serials;  // title -> serial
  std::set<std::string> unknown;               // listed, but not in the map
  // Each command passed to Run, in call order, including those that get an empty answer; tests
  // search it to see what was, or was not, sent to the shell.
  std::vector<std::string> commands;
  bool trailingLineEnd = true;  // as ls ends its output
  std::string folder = D::Drive_DeviceFolder();

  // Must run after DeviceEnvironment is constructed, because its constructor sets these hooks to
  // null. Both lambdas hold a pointer to this object, so they see later changes to listing,
  // objects and unknown without a second Install.
  void Install() {
    D::KnownDeviceHook = [this](const std::string& n) {
      // The unknown set is asked first, so a name that is in both places counts as not known.
      if (unknown.count(n)) return false;
      return std::any_of(objects.begin(), objects.end(),
                         [&](const Object& o) { return o.name == n; });
    };
    g::CommandRunnerHook = [this](const std::string& c) { return Run(c); };
  }

  // Recognises commands by exact text or by prefix, so a change in the build's command wording,
  // even in its spaces, falls through to the empty answer at the end. Lines end in carriage
  // returns, as in the output of the application's shell.
  std::string Run(const std::string& c) {
    commands.push_back(c);
    const std::string cr = "\r";
    // Compared as a whole, because the check of a single device further down also starts with "ls
    // " and the folder, but then has a quoted name.
    if (c == "ls " + folder + "disk*") {
      std::string out;
      for (const auto& n : listing) out += folder + n + cr;
      // With an empty listing, size() - 1 wraps to the largest size_t, and substr cuts that back
      // to an empty string.
      return trailingLineEnd ? out : out.substr(0, out.size() - 1);
    }
    // One block for each object, whether it is listed or not, closed by "--" as grep separates its
    // context groups. The order of the lines within a block is that of the object's lines, which
    // matters to rules that act on a line as it is read.
    if (fw::BeginsWith(c, "ioreg -c IOMedia -w 0 |grep BSD")) {
      std::string out;
      for (const auto& o : objects) {
        out += "    | {" + cr;
        for (const auto& l : o.lines) out += "    |   " + l + cr;
        out += "    | }" + cr + "--" + cr;
      }
      return out;
    }
    // The name is looked for between its escaped quotes, as in \"'disk1'\", so a query for disk10
    // is not answered with the object name of disk1.
    if (fw::BeginsWith(c, "ioreg -c IOMedia | grep")) {
      for (const auto& o : objects)
        if (fw::Contains(c, "\\\"'" + o.name + "'\\\""))
          return "+-o " + o.objectName + "  <class IOMedia, id 0x100000010, registered>" + cr;
      return "";
    }
    // The title is looked for in its escaped form with a space after it, so this answers only when
    // the build escapes the title in the same way. Without an entry in serials the answer is
    // empty.
    if (fw::BeginsWith(c, "ioreg -c ATADeviceNub")) {
      for (const auto& [title, serial] : serials)
        if (fw::Contains(c, "-e " + g::Str_EscapeChars(title) + " "))
          return "    |   \"device serial\" = \"" + serial + "\"" + cr;
      return "";
    }
    if (fw::BeginsWith(c, "ls " + folder + "'")) {
      // Cuts the name out from between the quotes: "ls " and the opening quote take 4 characters
      // besides the folder, and the closing quote makes it 5. With a folder of 2 characters and
      // disk1, the command has 12 characters, so the name starts at 6 and is 12 - 2 - 5 = 5 long.
      const std::string n = c.substr(folder.size() + 4, c.size() - folder.size() - 5);
      for (const auto& o : objects)
        if (o.name == n) return folder + n + cr;
      // A device without an object gets the error text of ls, which does not have the form of a
      // plain path line.
      return "ls: cannot access '" + folder + n + "': No such file or directory" + cr;
    }
    return "";
  }
};

// Property lines of a plain medium.
std::vector<std::string> Props(const std::string& name, const std::string& size,
                               const std::string& icon = "Internal.icns",
                               std::vector<std::string> extra = {}) {
  // Tests replace lines by position: index 1 is the icon and index 4 is the size, so a new line
  // belongs after these or the tests must change with it.
  std::vector<std::string> l = {
      "\"Content Hint\" = \"\"",
      "\"IOMediaIcon\" = {\"IOBundleResourceFile\"=\"" + icon + "\",\"CFBundleIdentifier\"=\"x\"}",
      "\"BSD Name\" = \"" + name + "\"",
      "\"Whole\" = " + std::string(D::Drive_IsWhole(name) ? "Yes" : "No"),
      "\"Size\" = " + size,
      "\"Preferred Block Size\" = 512",
      "\"Writable\" = Yes",
      "\"Content\" = \"\""};
  // Extras come last and may repeat a key from above, as with "Writable" = No after "Writable" =
  // Yes; the build then reads both lines.
  for (auto& e : extra) l.push_back(e);
  return l;
}

// " Media" is added to the model because the registry object carries it; the drive title is
// expected without it, so "Acme Disk Media" becomes "Acme Disk".
Object Disk(const std::string& name, const std::string& size = "4194304",
            const std::string& model = "Acme Disk", std::vector<std::string> extra = {},
            const std::string& icon = "Internal.icns") {
  return {name, model + " Media", Props(name, size, icon, std::move(extra))};
}

// Answers every message dialog with its default button, noting the texts.
class AutoAnswer {
 public:
  // Declared before the answerer, so it is constructed before a callback could add to it and
  // destroyed after the answerer.
  std::vector<std::string> messages;

 private:
  testsupport::DialogAnswerer answerer_{
      [this](gDialogWindow& w) {
        // A dialog without a StaticText1 still adds an empty entry, which keeps the number of
        // messages equal to the number of dialogs answered.
        messages.push_back(w.StaticText1 ? w.StaticText1->Text() : "");
        w.PushButton3_1->Push();
      },
      10};
};

// The order of the members matters: env sets up the private device folder before canned asks for
// it in its own initialiser. The fixture holds just a comment line, which is enough to make env
// use a fixture file in place of the machine's real devices.
class CannedBuild : public ::testing::Test {
 protected:
  AutoAnswer dialogs;
  devtest::DeviceEnvironment env{{"# no fixture disks"}};
  Canned canned;
  std::shared_ptr<gDriveBuildDriveListClass> builder = devtest::MainWindowBuilder();

  void SetUp() override {
    if (D::Drive_DeviceFolder().empty()) GTEST_SKIP() << "no device folder";
    canned.folder = D::Drive_DeviceFolder();
    canned.Install();
  }
  void TearDown() override { fwtest::ResetFramework(); }

  // The assertion leaves only this helper when a build times out; the test that called it carries
  // on with its own checks.
  void Build(devtest::BuildEvents* ev = nullptr) { ASSERT_TRUE(devtest::RunBuild(*builder, ev)); }
  // Lists the objects once each, in their order. Call it again after changing objects, or set
  // listing directly where the two should differ.
  void List() {
    canned.listing.clear();
    for (const auto& o : canned.objects) canned.listing.push_back(o.name);
  }
};

TEST_F(CannedBuild, SizeAndBlockSizeRules) {
  struct Case {
    const char* name;
    const char* size;
    bool kept;
  } cases[] = {
      {"disk1", "524287", false},                         // below the first phase's bound
      {"disk2", "524288", false},                         // passes it, then 1048576 or less
      {"disk3", "1048576", false},                        // exactly the second bound
      {"disk4", "1048577", true},  {"disk5", "", false},  // no number: 0
  };
  // These all have a block size of 512, so the size alone decides whether they stay.
  for (const auto& c : cases) canned.objects.push_back(Disk(c.name, c.size));
  // A block size of 0 removes the record; the size line after it is not read.
  canned.objects.push_back(
      {"disk6",
       "Zero Media",
       {"\"BSD Name\" = \"disk6\"", "\"Preferred Block Size\" = 0", "\"Size\" = 9999999"}});
  // No "Size" line at all.
  canned.objects.push_back({"disk7", "NoSize Media", {"\"BSD Name\" = \"disk7\""}});
  List();
  Build();
  EXPECT_EQ(Names(), std::vector<std::string>{"disk4"});
}

// The three sizes are all above the fixed bound of 1048576, so only the options can remove them:
// 2000000 is under minsize, 9000000 is over maxsize, and 5000000 lies between.
TEST_F(CannedBuild, SizeBoundsOfTheOptions) {
  for (int i = 1; i <= 3; ++i) canned.objects.push_back(Disk("disk" + std::to_string(i)));
  canned.objects[0].lines[4] = "\"Size\" = 2000000";
  canned.objects[1].lines[4] = "\"Size\" = 5000000";
  canned.objects[2].lines[4] = "\"Size\" = 9000000";
  List();
  builder->minsize = 3000000;
  builder->maxsize = 8000000;
  Build();
  EXPECT_EQ(Names(), std::vector<std::string>{"disk2"});
}

TEST_F(CannedBuild, RegistryPairsAreStoredAsParsed) {
  canned.objects.push_back(Disk("disk1", "4194304", "Acme Disk",
                                {"\"IOBusyInterest\" = \"IOCommand is not serializable\"",
                                 "\"Formula\" = \"a = b=c\"", "\"Empty\" = \"\""}));
  List();
  Build();
  ASSERT_NE(D::gDrives->GetItem("disk1"), nullptr);
  EXPECT_EQ(Key("disk1", "BSD Name"), "disk1");
  EXPECT_EQ(Key("disk1", "Size"), "4194304");
  EXPECT_EQ(Key("disk1", "Preferred Block Size"), "512");
  EXPECT_EQ(Key("disk1", "Whole"), "Yes");
  EXPECT_EQ(Key("disk1", "Formula"), "a=b=c");  // " = " became "=", further ones kept
  // Of the whole dictionary on the icon line, just the value of IOBundleResourceFile is stored.
  EXPECT_EQ(Key("disk1", "IOMediaIcon"), "Internal.icns");
  EXPECT_EQ(Key("disk1", "Mounted"), "false");
  EXPECT_EQ(Key("disk1", "Drive Title"), "Acme Disk");
  const auto record = D::gDrives->GetItem("disk1");
  bool busy = false, empty = false;
  // Reads the parallel arrays types and values directly, to show that "Empty" is stored with an
  // empty value while the pair that is "not serializable" is not stored at all.
  for (size_t i = 0; i < record->types.size(); ++i) {
    busy |= record->types[i] == "IOBusyInterest";
    empty |= record->types[i] == "Empty" && record->values[i].empty();
  }
  EXPECT_FALSE(busy);
  EXPECT_TRUE(empty);
}

TEST_F(CannedBuild, MediaIconsChooseThePictures) {
  using P = std::shared_ptr<fw::Picture> (*)();
  // The picture is held as a function and called when the result is checked, after the build has
  // run.
  struct Case {
    const char* name;
    const char* iconLine;
    const char* iconName;
    P image;
  } cases[] = {
      {"disk1", "{\"IOBundleResourceFile\"=\"Removable.icns\",\"CFBundleIdentifier\"=\"x\"}",
       "Removable.icns", R::RemovableImage},
      {"disk2", "{\"CFBundleIdentifier\"=\"x\",\"IOBundleResourceFile\"=\"removable.icns\"}",
       "removable.icns", R::RemovableImage},
      {"disk3", "{\"IOBundleResourceFile\"=\"Internal.icns\"}", "Internal.icns", R::InternalImage},
      {"disk4", "{\"IOBundleResourceFile\"=\"DVD-RW.icns\"}", "DVD-RW.icns", R::cdimage},
      {"disk5", "{\"IOBundleResourceFile\"=\"FireWire.icns\"}", "FireWire.icns", R::ExternalImage},
      {"disk6", "{}", "", R::ExternalImage},
  };
  // The removable icon is recognised in either letter case and wherever its key stands in the
  // dictionary, while the stored name keeps its spelling. An empty dictionary gives an empty name
  // and the external picture.
  for (const auto& c : cases) {
    Object o = Disk(c.name);
    o.lines[1] = std::string("\"IOMediaIcon\" = ") + c.iconLine;
    canned.objects.push_back(o);
  }
  canned.objects.push_back(Disk("disk4s1", "4194304", "Acme Disk", {}, "DVD-RW.icns"));
  // The slice's own icon line is emptied, so its "Optical" value below can come only from disk4.
  canned.objects.back().lines[1] = "\"IOMediaIcon\" = {}";
  List();
  Build();
  for (const auto& c : cases) {
    EXPECT_EQ(Key(c.name, "IOMediaIcon"), c.iconName) << c.name;
    EXPECT_EQ(Key(c.name, "IconImage"), DrivePictures::BuiltInBytes(c.image())) << c.name;
  }
  EXPECT_EQ(Key("disk4", "Optical"), "true");
  EXPECT_EQ(Key("disk4s1", "Optical"), "true");  // from its whole disk
  EXPECT_EQ(Key("disk1", "Optical"), "");
  // Of the six icons, Internal.icns alone puts its disk on this list.
  EXPECT_EQ(D::gDrivesListToCheck, std::vector<std::string>{"disk3"});

  // Without allowcd the optical disc goes at its icon line.
  devtest::ResetDriveState();
  builder->allowcd = false;
  Build();
  EXPECT_EQ(Key("disk4", "Size"), "<none>");
  EXPECT_EQ(Key("disk3", "Size"), "4194304");
}

// Slices take the title of their whole disk, which is why their model is "unused". A UDIF image
// stays under the title "Disk Image", whereas a sparse disk image goes together with its slice.
// The brackets in "Acme Stick (sdb)" test that the title is escaped in the serial query.
TEST_F(CannedBuild, TitlesSerialsAndDiskImages) {
  canned.objects = {Disk("disk1", "4194304", "Apple UDIF read-write"),
                    Disk("disk1s1", "4194304", "unused"),
                    Disk("disk2", "4194304", "Apple iPod"),
                    Disk("disk3", "4194304", "Acme sparse disk image"),
                    Disk("disk3s1", "4194304", "unused"),
                    Disk("disk4", "4194304", "Acme Stick (sdb)")};
  canned.serials = {{"Acme Stick (sdb)", "SER-4"}, {"Apple iPod", "POD"}};
  List();
  Build();
  EXPECT_EQ(Names(), (std::vector<std::string>{"disk1", "disk1s1", "disk2", "disk4"}));
  EXPECT_EQ(Key("disk1", "Drive Title"), "Disk Image");
  EXPECT_EQ(Key("disk1s1", "Drive Title"), "Disk Image");
  EXPECT_EQ(Key("disk1", "IconImage"), DrivePictures::BuiltInBytes(R::iconmountedimage()));
  // Only the whole disk of an image gets the mounted-image picture; the slice keeps the one from
  // its own icon line.
  EXPECT_EQ(Key("disk1s1", "IconImage"), DrivePictures::BuiltInBytes(R::InternalImage()));
  EXPECT_EQ(Key("disk2", "Drive Title"), "Apple iPod");
  EXPECT_EQ(Key("disk2", "Serial"), "POD");
  EXPECT_EQ(Key("disk4", "Drive Title"), "Acme Stick (sdb)");
  EXPECT_EQ(Key("disk4", "Serial"), "SER-4");
  EXPECT_EQ(Key("disk1", "Serial"), "");
}

TEST_F(CannedBuild, ProgressEventsOfOneBuild) {
  canned.objects = {Disk("disk1"), Disk("disk1s1"), Disk("disk1s2"),
                    Disk("disk2"), Disk("disk2s1"), Disk("disk2s2")};
  canned.listing = {"disk1", "disk1s1", "disk1s2", "disk1s2",
                    "disk2", "disk2s1", "disk2s2", "disk2s2"};  // eight fields, six records
  // Without the last carriage return the output splits into exactly eight fields, with no empty
  // ninth one that would shift the numbers below.
  canned.trailingLineEnd = false;
  devtest::BuildEvents ev;
  Build(&ev);
  EXPECT_EQ(ev.starts, 1);
  EXPECT_EQ(ev.completes, 1);
  EXPECT_EQ(ev.quantity, 18);
  // Twenty events, some repeating an index, ending at 15 although 18 was announced. Complete
  // therefore marks the end of a build, not an index that reaches the quantity.
  EXPECT_EQ(ev.devices, (std::vector<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                          10, 11, 11, 12, 12, 13, 13, 14, 14, 15}));
  EXPECT_EQ(Names().size(), 6u);
}

// A slice that is not writable stays, but a slice within a slice with the same mark goes. The
// cipher marker removes a slice whether it stands in "Content" or "Content Hint", and in either
// letter case.
TEST_F(CannedBuild, PruningRules) {
  canned.objects = {Disk("disk1"),
                    Disk("disk1s2", "4194304", "x", {"\"Writable\" = No"}),
                    Disk("disk1s2s1", "4194304", "x", {"\"Writable\" = No"}),
                    Disk("disk1s3", "4194304", "x", {"\"Content\" = \"CipherDiskFiltered\""}),
                    Disk("disk1s4", "4194304", "x", {"\"Content Hint\" = \"cipherdiskfiltered\""}),
                    Disk("disk1s5")};
  List();
  Build();
  EXPECT_EQ(Names(), (std::vector<std::string>{"disk1", "disk1s2", "disk1s5"}));
}

TEST_F(CannedBuild, NamesOutsideTheMapNeverReachACommand) {
  canned.objects = {Disk("disk1"), Disk("disk1s1")};
  // disk9 is refused through the unknown set, the last two because no object has their name. Those
  // two contain shell syntax, so they must be dropped before a command is put together from them.
  canned.listing = {"disk1", "disk1s1", "disk9", "disk1;touch${IFS}x", "$(reboot)"};
  canned.unknown = {"disk9"};
  Build();
  EXPECT_EQ(Names(), (std::vector<std::string>{"disk1", "disk1s1"}));
  // Looks at all the commands of the build, the registry queries as well as ls, for fragments of
  // the refused names.
  for (const auto& c : canned.commands) {
    EXPECT_FALSE(fw::Contains(c, "disk9")) << c;
    EXPECT_FALSE(fw::Contains(c, "touch")) << c;
    EXPECT_FALSE(fw::Contains(c, "reboot")) << c;
  }
  // The gone device's record goes; the others were checked with ls, quoted.
  EXPECT_NE(std::find(canned.commands.begin(), canned.commands.end(),
                      "ls " + canned.folder + "'disk1s1'"),
            canned.commands.end());
}

TEST_F(CannedBuild, RebuildMergesAndKeepsOldKeys) {
  canned.objects = {Disk("disk1"), Disk("disk1s1"), Disk("disk2")};
  List();
  Build();
  // ioreg does not print these two keys, so a rebuild that replaced the record instead of merging
  // into it would lose them.
  D::gDrives->GetItem("disk1s1")->SetProperty("DisplayName", "CARD");
  D::gDrives->GetItem("disk1s1")->SetProperty("Used", "512");
  canned.objects[1].lines[4] = "\"Size\" = 8388608";
  canned.objects.pop_back();  // disk2 has gone
  // Set by hand because List() would leave disk2 out: it is still listed here, but the
  // known-device hook now refuses it, and its old record must go.
  canned.listing = {"disk1", "disk1s1", "disk2"};
  Build();
  EXPECT_EQ(Names(), (std::vector<std::string>{"disk1", "disk1s1"}));
  EXPECT_EQ(Key("disk1s1", "Size"), "8388608");
  EXPECT_EQ(Key("disk1s1", "DisplayName"), "CARD");
  EXPECT_EQ(Key("disk1s1", "Used"), "512");
  EXPECT_EQ(Key("disk1s1", "Mounted"), "false");
}

TEST_F(CannedBuild, OptionsFilterTheListing) {
  canned.objects = {Disk("disk1"), Disk("disk1s1"), Disk("disk10"), Disk("disk10s1")};
  List();
  struct Case {
    bool devonly, volumeonly;
    const char* mediatype;
    std::vector<std::string> names;
  } cases[] = {
      {true, false, "", {"disk1", "disk10"}},
      {false, true, "", {}},  // no "Apple_HFS" content: every slice goes too
      {true, true, "", {}},
      {false, false, "Removable", {"disk10", "disk10s1"}},
  };
  for (const auto& c : cases) {
    // Starts each case with an empty table and gDoQuit cleared; otherwise records or the quit of
    // the case before would show in this one.
    devtest::ResetDriveState();
    builder->devonly = c.devonly;
    builder->volumeonly = c.volumeonly;
    builder->mediatype = c.mediatype;
    // The media-type query names disk10's slice only: disk1 is not disk10.
    g::CommandRunnerHook = [this](const std::string& cmd) -> std::string {
      if (fw::BeginsWith(cmd, "ioreg -w 0 -c IOMedia|grep Removable"))
        return "    |   \"BSD Name\" = \"disk10s1\"\r";
      // Everything but the media-type query still goes to the canned answers, so the commands are
      // recorded as usual.
      return canned.Run(cmd);
    };
    Build();
    if (c.names.empty()) {
      EXPECT_TRUE(g::gDoQuit);  // nothing left: the message, then quit
      fwtest::ResetFramework();
    } else {
      EXPECT_EQ(Names(), c.names) << c.devonly << c.volumeonly << c.mediatype;
    }
  }
}

TEST_F(CannedBuild, EmptyTableShowsTheMessageAndQuits) {
  // 1000 is far below the first size bound, so the only device is dropped and the table ends up
  // empty.
  canned.objects = {Disk("disk1", "1000")};
  List();
  Build();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // Compared letter for letter, including the two spaces after "check".
  EXPECT_EQ(dialogs.messages[0],
            "There are no suitable devices detected. Please check  your device is connected. "
            "Apple iPods must have \"disk use\" enabled in order for this program to use them.");
  EXPECT_TRUE(g::gDoQuit);
  // An empty table reports -1, not 0, so code that tests for "no drives" must not compare with 0.
  EXPECT_EQ(D::gDrives->GetItemCount(), -1);
}

}  // namespace
