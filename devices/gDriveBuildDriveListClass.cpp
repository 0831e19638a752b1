/*
 * Rebuilds the shared drive table from the output of command-line tools, in two phases that run
 * one after the other. BuildList_MacOS adds a record for each listed disk entry that passes the
 * options, then parses the registry text into pairs stored on those records. CompleteAndPrune
 * walks the table twice, first for titles and serials, then for volume data and the removal of
 * entries that are gone, too small or otherwise excluded. Both phases change gDrives in place, so
 * the second depends on the properties the first has stored.
 */
#include "devices/gDriveBuildDriveListClass.h"

#include <memory>

#include "devices/DrivePictures.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "foundation/AppResources.h"
#include "foundation/LoopYield.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/application.h"
#include "framework/errors.h"
#include "framework/thread.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
namespace R = AppResources;
using namespace gDriveFunctions;
using fw::Text;

namespace {

// Every run of two blanks collapsed, pass after pass.
Text CollapseBlanks(Text text) {
  // One pass does not do for longer runs: four blanks become two, then one.
  while (fw::Contains(text, "  ")) {
    text = fw::ReplaceAll(text, "  ", " ");
    g::Global_LoopYield();
  }
  return text;
}

void SetPictures(gTypeValueClass& record, const std::shared_ptr<fw::Picture>& image,
                 const std::shared_ptr<fw::Picture>& mask) {
  record.SetProperty("IconImage", DrivePictures::BuiltInBytes(image));
  record.SetProperty("IconImageMask", DrivePictures::BuiltInBytes(mask));
}

bool IsOpticalIcon(const Text& icon) {
  static const char* const kOptical[] = {"DVD+R.icns",   "DVD+RW.icns", "DVD-R.icns",
                                         "DVD-RAM.icns", "DVD-RW.icns", "DVD.icns",
                                         "CD-R.icns",    "CD-RW.icns",  "CD.icns"};
  for (const char* name : kOptical)
    if (fw::Equals(icon, name)) return true;
  return false;
}

// Clears the in-progress flag however the build ends (a killed thread too).
struct InProgress {
  InProgress() { gDriveBuildDriveListInProgress = true; }
  ~InProgress() { gDriveBuildDriveListInProgress = false; }
};

}  // namespace

void gDriveBuildDriveListClass::Event_Run() {
  // A run that finds a build in progress leaves at once, without raising Start or Complete.
  if (gDriveBuildDriveListInProgress) return;
  fw::CatchAll([&] { Event_Start(); });
  {
    // The flag lives only in this block, so it is set after Start has been handled and is already
    // false when the Complete handlers run.
    InProgress flag;
    fw::CatchAll([&] { BuildList_MacOS(); });
  }
  fw::CatchAll([&] { Event_Complete(); });
}

Text gDriveBuildDriveListClass::NormaliseRegistry(const Text& raw) {
  const Text& cr = g::cr;
  // The order of the replacements matters. The line | | "BSD Name" = "disk1" loses its bars, then
  // the blanks around the equals sign, then its leading run down to one blank. That blank goes
  // together with the quote after it, and the last quotes follow, which leaves BSD Name=disk1.
  Text text = fw::ReplaceAll(raw, "--" + cr, "");
  text = fw::ReplaceAll(text, "|", "");
  text = fw::ReplaceAll(text, " = ", "=");
  text = CollapseBlanks(text);
  text = fw::ReplaceAll(text, " \"", "");
  text = fw::ReplaceAll(text, " {" + cr, "");
  text = fw::ReplaceAll(text, "\"", "");
  // The closing brace of a block becomes a bullet, the separator on which BuildList_MacOS splits
  // the text. A brace with no blank before it stays, as the icon parsing there expects.
  return fw::ReplaceAll(text, " }", "\xE2\x80\xA2");
}

void gDriveBuildDriveListClass::BuildList_MacOS() {
  // An existing table is reused and not emptied here; CompleteAndPrune takes out the devices that
  // have gone.
  if (!gDrives) gDrives = std::make_shared<gTypeValueArray>();
  // Has to live until the function returns: the record constructors and CompleteAndPrune then look
  // up names and volumes in one unchanging view.
  const Drive_BuildSnapshot snapshot;
  const Text& cr = g::cr;
  gDrivesListToCheck.clear();

  // The device folder stands in for "/dev/"; without one nothing is listed.
  const Text folder = Drive_DeviceFolder();
  if (folder.empty()) return;

  // Step 1: the device listing.
  Text listing = fw::ReplaceAll(g::Local_RunCommand("ls " + folder + "disk*"), cr, " ");
  listing = CollapseBlanks(listing);
  const std::int32_t n = fw::CountFields(listing, " ");

  // Step 2: the media-type query.
  Text hits;
  // With no media type the hits stay empty and step 4 leaves out that test.
  if (!mediatype.empty())
    hits = g::Local_RunCommand("ioreg -w 0 -c IOMedia|grep " + mediatype +
                               " -A 16|grep \\} -B 20|grep BSD\\ Name");

  // Step 3: the registry.
  const Text registry = NormaliseRegistry(g::Local_RunCommand(
      "ioreg -c IOMedia -w 0 |grep BSD\\ Name -A 15 -B 15 | grep \\|\\ \\{ -A 20|grep \\|\\ \\} "
      "-B 20|grep -v +-o"));

  // Step 4: one record per listed entry.
  Event_GotQuantity(n + 10);
  // Fields count from 1. Rejected entries raise no event, so the numbers passed to Event_GotDevice
  // may skip.
  for (std::int32_t i = 1; i <= n; ++i) {
    // Mid counts from 1, so the start just after the folder's length drops exactly the folder:
    // with "/dev/", "/dev/disk1s2" gives "disk1s2".
    const Text name = fw::Trim(fw::Mid(fw::NthField(listing, " ", i), fw::Len(folder) + 1));
    const int fields = Drive_FieldsOnS(name);
    // The media type is tested on the whole disk, so a slice passes along with its disk.
    // volumeonly wants three fields or more and devonly exactly two; with both set nothing passes.
    const bool accepted = (mediatype.empty() || Drive_NamedIn(hits, Drive_WholeDiskName(name))) &&
                          (!volumeonly || fields > 2) && (!devonly || fields == 2);
    if (accepted) {
      gDrives->AddItem(std::make_shared<gDriveTypeValueClass>(name));
      Event_GotDevice(i);
    }
    fw::YieldToScheduler();
  }

  // Step 5: the registry blocks.
  for (const Text& block : fw::Split(registry, "\xE2\x80\xA2")) {
    const Text device = fw::NthField(fw::NthField(block, "BSD Name=", 2), cr, 1);
    const bool named = fw::InStr(block, "BSD Name=") > 0;
    // The registry only fills in records that already exist; a block that leads to none is
    // skipped.
    auto record = gDrives->GetItem(named ? device : Text());
    if (record) {
      for (const Text& line : fw::Split(block, cr)) {
        const int eq = fw::InStr(line, "=");
        // Splits at the first equals sign only, since the icon value holds more of them.
        if (eq > 0) {
          const Text key = fw::Trim(fw::Left(line, eq - 1));
          Text value = fw::Mid(line, eq + 1);
          const double number = fw::Val(value);
          bool remove = false;
          // Exactly one lower limit applies: 524288 when minsize is 0, otherwise minsize itself. A
          // maxsize of 0 sets no upper limit. Sizes equal to a limit pass, but CompleteAndPrune
          // later drops everything up to 1048576 whatever the options.
          if (fw::Equals(key, "Preferred Block Size") && number == 0) {
            remove = true;
          } else if (fw::Equals(key, "Size") && minsize == 0 && number < 524288) {
            remove = true;
          } else if (fw::Equals(key, "Size") && minsize > 0 && number < minsize) {
            remove = true;
          } else if (fw::Equals(key, "Size") && maxsize > 0 && number > maxsize) {
            remove = true;
          } else if (volumeonly && fw::Equals(key, "Content") &&
                     !fw::Equals(fw::Left(value, 9), "Apple_HFS")) {
            remove = true;
          } else if (fw::Equals(key, "IOMediaIcon")) {
            Text icon = fw::ReplaceAll(value, "\"", "");
            // Cuts the file name out of the dictionary text. The name may be followed by a brace
            // or by a comma, depending on the order of the keys, so both cuts are made.
            icon = fw::NthField(icon, "IOBundleResourceFile=", 2);
            icon = fw::NthField(icon, "}", 1);
            icon = fw::NthField(icon, ",", 1);
            if (fw::Equals(icon, "Removable.icns")) {
              SetPictures(*record, R::RemovableImage(), R::RemovableMask());
            } else if (fw::Equals(icon, "Internal.icns")) {
              if (Drive_IsWhole(record->name)) gDrivesListToCheck.push_back(record->name);
              SetPictures(*record, R::InternalImage(), R::InternalMask());
            } else if (IsOpticalIcon(icon)) {
              if (!allowcd) {
                remove = true;
              } else {
                // Only the record that has this icon gets the mark here; CompleteAndPrune copies
                // it from the disk to its slices.
                record->SetProperty("Optical", "true");
                SetPictures(*record, R::cdimage(), R::cdmask());
              }
            } else {
              SetPictures(*record, R::ExternalImage(), R::ExternalMask());
            }
            // The bare file name is stored in place of the dictionary, so other code can compare
            // "IOMediaIcon" with names such as "CD-R.icns".
            value = icon;
          }
          if (remove) {
            gDrives->RemoveItem(device);
            fw::YieldToScheduler();
            break;
          }
          if (!fw::Equals(key, "IOBusyInterest")) record->SetProperty(key, value);
        }
        g::Global_LoopYield();
      }
    }
    fw::YieldToScheduler();
  }

  CompleteAndPrune(n + 1);
}

void gDriveBuildDriveListClass::CompleteAndPrune(std::int32_t counter) {
  const Text& cr = g::cr;

  // Title walk: the whole disk's registry name and serial on every record.
  Text previous, title, serial;
  // GetItemCount is the last index, -1 for an empty table, hence the "<=". After a removal i
  // stays, because the next record has moved into its place.
  for (std::int32_t i = 0; i <= gDrives->GetItemCount();) {
    Event_GotDevice(counter);
    const auto record = gDrives->GetItemByIndex(i);
    if (!record) break;
    const Text whole = Drive_WholeDiskName(record->name);
    // The registry is asked only when the disk differs from that of the record before, so
    // neighbouring slices share one pair of queries.
    if (!fw::Equals(whole, previous)) {
      previous = whole;
      const Text object = gDrive_IORegName(whole);
      // Drops the six characters of " Media": "Acme Stick Media" becomes "Acme Stick". A name of
      // six or fewer gives an empty title, and with it an empty serial.
      title = fw::Len(object) > 6 ? fw::Left(object, fw::Len(object) - 6) : Text();
      serial = gDrive_IORegSerial(title);
    }
    if (fw::Contains(title, "sparse disk")) {
      gDrives->RemoveItemByIndex(i);
      // With previous emptied, the next record looks its disk up again instead of taking over the
      // cleared title.
      previous.clear(), title.clear(), serial.clear();
      fw::YieldToScheduler();
      continue;
    }
    if (fw::BeginsWith(title, "Apple UDIF") ||
        (fw::BeginsWith(title, "Apple") && !fw::Contains(title, "iPod"))) {
      title = L::kCaption_DiskImage();
      SetPictures(*record, R::iconmountedimage(), R::iconmountedimagemask());
    }
    record->SetProperty("Drive Title", title);
    record->SetProperty("Serial", serial);
    ++counter;
    Event_GotDevice(counter);
    fw::YieldToScheduler();
    ++i;
  }

  // Completion walk: volume data, presence check and pruning.
  const Text folder = Drive_DeviceFolder();
  for (std::int32_t i = 0; i <= gDrives->GetItemCount();) {
    const auto record = gDrives->GetItemByIndex(i);
    if (!record) break;
    const Text name = record->name;
    const bool known = Drive_IsKnown(name);

    if (Drive_FieldsOnS(name) > 2) {
      if (const auto parent = gDrives->GetItem(Drive_ParentName(name))) {
        const Text optical = parent->GetProperty("Optical");
        if (!optical.empty()) record->SetProperty("Optical", optical);
      }
    }
    // Reached by records that got pictures neither from a volume nor from a registry icon.
    if (record->GetProperty("IconImage").empty())
      SetPictures(*record, R::ExternalImage(), R::ExternalMask());

    const auto volume = Drive_FindVolume(name);
    if (volume && known) {
      const Text report = g::Local_RunCommand("disktool -g " + Drive_Quoted(name));
      if (fw::Contains(report, "The volume encoding is 0") &&
          !record->GetProperty("Content Hint").empty())
        record->SetProperty("Content", "Apple_HFS");
    }

    bool remove = false;
    if (!devonly) {
      // The volume's own icon is stored again because step 5 may have put a device picture over
      // the one set by the constructor.
      if (volume) {
        record->SetProperty("IconImage", DrivePictures::VolumeIconBytes(volume));
        record->SetProperty("IconImageMask", DrivePictures::VolumeMaskBytes(volume));
        record->SetProperty("DisplayName", volume->DisplayName());
        record->SetProperty("Mounted", "true");
        record->SetProperty("Writable", volume->IsWriteable() ? "Yes" : "No");
        const Text df = g::Local_RunCommand("df " + g::FS_FolderItemToEscapedUnixPath(volume));
        const Text line = CollapseBlanks(fw::NthField(df, cr, 2));
        // df counts in blocks of 512 bytes here: 2048 in the third field is stored as 1048576.
        record->SetProperty("Used", g::Str_Num(fw::Val(fw::NthField(line, " ", 3)) * 512));
        record->SetProperty("Available", g::Str_Num(fw::Val(fw::NthField(line, " ", 4)) * 512));
        record->SetProperty("Percentage", fw::NthField(line, " ", 5));
      } else {
        record->SetProperty("Mounted", "false");
      }
      // A name the device map does not know counts as gone, as if ls failed.
      remove = !known || folder.empty() ||
               fw::Contains(g::Local_RunCommand("ls " + folder + Drive_Quoted(name)), "ls:");
    }
    if (!remove) {
      // More than three fields means a nested slice such as "disk1s2s1". A record without a "Size"
      // counts as 0 and goes as well.
      remove = (fw::Equals(record->GetProperty("Writable"), "No") && Drive_FieldsOnS(name) > 3) ||
               fw::Val(record->GetProperty("Size")) <= 1048576 ||
               fw::Equals(record->GetProperty("Content"), "CipherDiskFiltered") ||
               fw::Equals(record->GetProperty("Content Hint"), "CipherDiskFiltered");
    }
    if (remove)
      gDrives->RemoveItemByIndex(i);
    else
      ++i;
    fw::YieldToScheduler();
  }

  // An empty table ends the application after the dialog.
  if (gDrives->GetItemCount() == -1) {
    // Shown from inside the thread: the main stack runs the dialog's loop.
    fw::RunOnMainStack([] { g::Global_Dialog(L::kText_NoDevicesAvailable()); });
    g::gDoQuit = true;
    fw::Quit(0);
  }
}
