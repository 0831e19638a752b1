/*
 * Builds the surroundings the scan-window tests run in and gives them short ways to fill and read
 * a window. SetUpTest runs the once-only process set-up, then rebuilds the shared drive table, the
 * format map and the two query hooks, and the fixtures open their window after it. File and
 * FileMany feed Process_FoundFile, and Model reads the window's parallel arrays back as text.
 * TearDownTest takes the hooks and the drive table away again.
 */
#include "scan_window_support.h"

#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/FileTypes.h"
#include "devices/gDriveFunctions.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gTypeValueArray.h"
#include "framework/localized.h"
#include "framework/text.h"
#include "system/appleevent.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace G = gBrambletideGlobals1;

namespace scantest {

gTypeValueClassPtr Record(const std::string& name, const Pairs& pairs) {
  auto r = std::make_shared<gTypeValueClass>(name);
  r->SetProperty("BSD Name", name);
  for (const auto& [k, v] : pairs) r->SetProperty(k, v);
  return r;
}

void SetUpProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  // The process id keeps test programs running at the same time out of each other's folder.
  static const fs::path dir =
      fs::temp_directory_path() / ("glm_scan_window_" + std::to_string(getpid()));
  // The handler needs no capture because dir is static. Registered after dir was built, it runs
  // before dir is destroyed.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
  fs::create_directories(dir / "run");
  // The XDG rules want a runtime folder that only its owner can enter, so mode 0700 replaces
  // whatever the umask left.
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  // The temporary stream closes at the end of the statement, so the empty file exists before the
  // variable names it.
  std::ofstream(dir / "fixture.txt") << "";
  ::setenv("GLM_DEVMAP_FIXTURE", (dir / "fixture.txt").c_str(), 1);
  sys::SetPrivateRuntimeFolder((dir / "run").string());
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  FileTypes::_Initialize();

  const fs::path art = dir / "art";
  fs::create_directories(art);
  // One plain picture per catalogue entry, named by its number: entry 12 becomes picture_12.png.
  // The folder is registered once the files are in it.
  for (const auto& e : AppResources::AllPictures()) {
    QImage img(32, 28, QImage::Format_RGB32);
    img.fill(QColor(200, 200, 210));
    img.save(
        QString::fromStdString((art / ("picture_" + std::to_string(e.number) + ".png")).string()));
  }
  QImage cursor(16, 16, QImage::Format_ARGB32);
  cursor.fill(Qt::black);
  cursor.save(QString::fromStdString((art / "cursor_168.png").string()));
  AppResources::RegisterArtwork(art);
}

void SetUpTest() {
  SetUpProcess();
  G::Global_SetSeparators();
  G::gDoQuit = false;
  G::gCDBuild = false;
  fw::ClearLocalizedStrings();
  DriveRetroveFunctions::retroveformats.clear();
  DriveRetroveFunctions::gPrefs_RetroveFilter.clear();
  // Assigned whole, so a device that an earlier test added, as MountedVolume does, is gone again.
  gFormats = {{"disk2s1", "MS-DOS FAT32"}, {"disk5s2", "HFS+"}};

  auto& drives = gDriveFunctions::gDrives;
  drives = std::make_shared<gTypeValueArray>();
  drives->AddItem(Record("disk2", {{"Drive Title", "Stick"},
                                   {"Size", "1073741824"},
                                   {"Preferred Block Size", "512"},
                                   {"IOMediaIcon", "Removable.icns"},
                                   {"Serial", "S123"}}));
  drives->AddItem(Record("disk2s1", {{"Drive Title", "Stick"},
                                     {"Size", "536870912"},
                                     {"Preferred Block Size", "512"},
                                     {"DisplayName", "CARD"}}));
  drives->AddItem(Record("disk3", {{"Drive Title", "Disc"},
                                   {"Size", "700000000"},
                                   {"Preferred Block Size", "2048"},
                                   {"IOMediaIcon", "CD.icns"}}));
  drives->AddItem(Record("disk4", {{"Drive Title", "Movie"},
                                   {"Size", "4700000000"},
                                   {"Preferred Block Size", "2048"},
                                   {"IOMediaIcon", "DVD-R.icns"}}));
  // The one record whose Size holds no number.
  drives->AddItem(Record("disk5s2", {{"Drive Title", "Mac"},
                                     {"Size", "not a number"},
                                     {"Preferred Block Size", "512"},
                                     {"Content", "Apple_HFS"}}));

  // Both hooks read gFormats at the time of the call, so a device a test adds after SetUpTest is
  // known to them too.
  G::KnownDeviceHook = [](const fw::Text& d) { return gFormats.count(d) > 0; };
  G::CommandRunnerHook = [](const fw::Text& cmd) -> fw::Text {
    if (fw::Contains(cmd, "grep Leaf")) return "    \"Leaf\" = Yes\r";
    if (fw::Contains(cmd, "diskutil info")) {
      // The quotes are part of the match: a command for 'disk2s1' does not match an entry for
      // disk2. A device without an entry falls through to the empty answer.
      for (const auto& [dev, name] : gFormats)
        if (fw::Contains(cmd, "'" + dev + "'")) return "   File System:   " + name + "\r";
    }
    return "";
  };
}

// gFormats keeps its contents here; the next SetUpTest replaces them.
void TearDownTest() {
  G::CommandRunnerHook = nullptr;
  G::KnownDeviceHook = nullptr;
  DriveRetroveFunctions::retroveformats.clear();
  fw::ClearLocalizedStrings();
  gDriveFunctions::gDrives.reset();
}

std::shared_ptr<DriveRetroveWindow> OpenWindow(const std::string& device) {
  return fw::New<DriveRetroveWindow>(device);
}

void File(DriveRetroveWindow& w, const std::vector<Found>& files) {
  for (const auto& f : files) w.Process_FoundFile(f.extension, f.type, f.start, f.length, f.source);
}

void FileMany(DriveRetroveWindow& w, const std::string& type, int n, double base, double step,
              const std::string& ext, const std::string& source) {
  // Lengths grow by one so that the files can be told apart: with base 0 and step 512 the first
  // three are 0/1000, 512/1001 and 1024/1002.
  for (int i = 0; i < n; ++i) w.Process_FoundFile(ext, type, base + i * step, 1000 + i, source);
}

std::vector<std::string> Model(const DriveRetroveWindow& w) {
  std::vector<std::string> out;
  // array_start sets the count, so the other four arrays must be at least as long.
  for (std::size_t i = 0; i < w.array_start.size(); ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f %s %s %.0f ", w.array_start[i], w.array_type[i].c_str(),
                  w.array_extension[i].c_str(), w.array_length[i]);
    // The source is added outside the fixed buffer, so a long path stays whole. A line reads like
    // "512 JPEG jpg 1001 /dev/disk2".
    out.push_back(buf + w.array_source[i]);
  }
  return out;
}

}  // namespace scantest
