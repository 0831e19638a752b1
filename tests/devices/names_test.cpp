// Device-name rules and the registry text's normalisation.

#include <gtest/gtest.h>

#include "devices/gDriveBuildDriveListClass.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "devices_test_support.h"
#include "foundation/SharedGlobals.h"
#include "framework/text.h"

namespace {

namespace g = gBrambletideGlobals1;
namespace D = gDriveFunctions;

// Pins the text rules for device names: how a name splits into disk and slice, which names belong
// to a device, and whether a longer text mentions a disk. It then checks how raw registry text is
// reduced to plain key=value lines, what a new record holds, and what two helpers make of a small
// hand-filled drive table. The name checks run over tables of cases; the record and helper tests
// set up a DeviceEnvironment first, and the registry test sets the separators first.
TEST(DriveNames, Classification) {
  struct Case {
    const char* name;
    int fields;
    const char* whole;
    const char* parent;
  } cases[] = {
      {"disk1", 2, "disk1", "disk1"},       {"disk1s2", 3, "disk1", "disk1"},
      {"disk1s2s3", 4, "disk1", "disk1"},   {"disk10", 2, "disk10", "disk10"},
      {"disk10s11", 3, "disk10", "disk10"},
  };
  for (const auto& c : cases) {
    // The count is of the pieces between letters s, including the s in disk: disk1 gives di and
    // k1, so 2, and disk1s2 gives di, k1 and 2, so 3. A whole disk is therefore exactly 2.
    EXPECT_EQ(D::Drive_FieldsOnS(c.name), c.fields) << c.name;
    EXPECT_EQ(D::Drive_IsWhole(c.name), c.fields == 2) << c.name;
    EXPECT_EQ(D::Drive_WholeDiskName(c.name), c.whole) << c.name;
    // The parent of a nested slice is the whole disk, not the slice around it: disk1s2s3 gives
    // disk1.
    EXPECT_EQ(D::Drive_ParentName(c.name), c.parent) << c.name;
  }
}

// A name belongs to a device when it is equal to it or goes on with s and a number. So disk10 is
// not part of disk1, nor disk1s10 of disk1s1, and a bare s or another letter does not count. Case
// is ignored, and an empty device owns nothing.
TEST(DriveNames, WholeNamesNeverMatchTheirNeighbours) {
  struct Case {
    const char* name;
    const char* device;
    bool belongs;
  } cases[] = {
      {"disk1", "disk1", true},       {"disk1s1", "disk1", true},     {"disk1s2s1", "disk1", true},
      {"DISK1S3", "disk1", true},     {"disk10", "disk1", false},     {"disk10s1", "disk1", false},
      {"disk11s2", "disk1", false},   {"disk1s10", "disk1s1", false}, {"disk1s1", "disk1s1", true},
      {"disk1s1s2", "disk1s1", true}, {"disk1", "disk10", false},     {"disk1x", "disk1", false},
      {"disk1s", "disk1", false},     {"anything", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(D::Drive_BelongsTo(c.name, c.device), c.belongs) << c.name << " of " << c.device;

  // The same rule inside free text, with the start also checked: xdisk1 does not name disk1. In
  // the fourth case disk10 comes first and must not stop the search before the real disk1.
  struct Hit {
    const char* text;
    const char* disk;
    bool named;
  } hits[] = {
      {"\"BSD Name\" = \"disk10\"", "disk1", false},
      {"\"BSD Name\" = \"disk10s1\"", "disk1", false},
      {"\"BSD Name\" = \"disk1s3\"", "disk1", true},
      {"\"BSD Name\" = \"disk10\"\r\"BSD Name\" = \"disk1\"", "disk1", true},
      {"xdisk1", "disk1", false},
      {"disk1", "disk1", true},
      {"", "disk1", false},
  };
  for (const auto& h : hits) EXPECT_EQ(D::Drive_NamedIn(h.text, h.disk), h.named) << h.text;
}

TEST(DriveRegistry, NormalisationSteps) {
  g::Global_SetSeparators();
  const std::string raw =
      "    | {\r"
      "    |   \"Content Hint\" = \"\"\r"
      "    |   \"IOMediaIcon\" = {\"IOBundleResourceFile\"=\"Internal.icns\"}\r"
      "    |   \"BSD Name\" = \"disk1\"\r"
      "    |   \"Size\" = 4194304\r"
      "    |   \"Formula\" = \"a = b\"\r"
      "    | }\r"
      "--\r"
      "    | {\r"
      "    |   \"BSD Name\" = \"disk1s1\"\r"
      "    | }\r";
  const std::string bullet = "\xE2\x80\xA2";
  // The tree prefix, the quotes and the spaces around each equals sign go, even within a value: "a
  // = b" becomes a=b. Lines holding only an opening brace or -- vanish, and a lone closing brace
  // becomes the bullet that ends a record, also for the last record, which has no -- after it.
  // Braces inside a value stay.
  EXPECT_EQ(gDriveBuildDriveListClass::NormaliseRegistry(raw),
            "Content Hint=\r"
            "IOMediaIcon={IOBundleResourceFile=Internal.icns}\r"
            "BSD Name=disk1\r"
            "Size=4194304\r"
            "Formula=a=b\r" +
                bullet +
                "\r"
                "BSD Name=disk1s1\r" +
                bullet + "\r");
}

TEST(DriveRecord, ConstructorTrimsAndMarksUnmounted) {
  devtest::DeviceEnvironment env({"# no fixture disks"});
  gDriveTypeValueClass record("  disk2s1  ");
  EXPECT_EQ(record.name, "disk2s1");
  // types and values run in parallel, so entry 0 of each forms one property. The size is asserted
  // first because the next lines index into them.
  ASSERT_EQ(record.types.size(), 1u);
  EXPECT_EQ(record.types[0], "Mounted");
  EXPECT_EQ(record.values[0], "false");
}

TEST(DriveHelpers, CheckForHfsAndNoteDevice) {
  devtest::DeviceEnvironment env({"# no fixture disks"});
  auto add = [](const char* name, std::vector<std::pair<const char*, const char*>> pairs) {
    auto r = std::make_shared<gDriveTypeValueClass>(name);
    for (auto& [k, v] : pairs) r->SetProperty(k, v);
    D::gDrives->AddItem(r);
  };
  add("disk1", {{"Size", "2048"}, {"Drive Title", "Acme"}, {"Serial", "S1"}});
  add("disk1s1", {{"Content", "DOS_FAT_32"}, {"IconImage", "png"}, {"DisplayName", "OLD"}});
  add("disk10", {{"Content", "Apple_HFSX"}});
  add("disk11s2", {{"UUID", "1234"}});
  add("disk2s1", {{"UUID", "5678"}});
  // disk10 is HFS by its own content, disk11 and disk2 through a slice that has a UUID. disk1
  // stays false although disk10 and disk11s2 begin with the same letters, and disk3 has no record
  // at all.
  struct Case {
    const char* device;
    bool hfs;
  } cases[] = {{"disk1", false}, {"disk10", true}, {"disk11", true},
               {"disk2", true},  {"disk3", false}, {"disk1s1", false}};
  for (const auto& c : cases) EXPECT_EQ(D::gDrive_CheckForHFS(c.device), c.hfs) << c.device;

  EXPECT_EQ(D::Str_NoteDevice("disk9"), "\r");
  // The heading comes first, its opening line empty for want of a volume name, and 2048 bytes read
  // as 2.0 KB. Then each property follows in the order it was set, Mounted first from the
  // constructor, so title and serial appear twice.
  EXPECT_EQ(D::Str_NoteDevice("disk1"),
            "\rAcme\rSerial : S1\rTotal Size : 2.0 KB\rMounted : false\rSize : 2048\r"
            "Drive Title : Acme\rSerial : S1\r\r");
  // An unmounted slice shows its stored display name; the icons are skipped.
  EXPECT_EQ(D::Str_NoteDevice("disk1s1"),
            "OLD\rMounted : false\rContent : DOS_FAT_32\rDisplayName : OLD\r\r");
}

}  // namespace
