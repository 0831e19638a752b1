// The results archive: five length-prefixed records per found file
// (extension, type, start, length, source), in model order, nothing else.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include "app/FileTypes.h"
#include "app/SubAppGlobals.h"
#include "devicemap/devicemap.h"
#include "devices/gDriveFunctions.h"
#include "foundation/MessageDialog.h"
#include "foundation/ShellPaths.h"
#include "foundation/ValueEncoding.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gTypeValueArray.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "framework/filedialogs.h"
#include "framework/pushbutton.h"
#include "framework/thread.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"
#include "system/BinaryStream.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using fw::Text;

namespace {

constexpr const char* kArchiveType = "Brambletide Volume Archive";

std::int32_t Clamp32(double x) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(x, 0.0, kMax));
}

}  // namespace

// Saving or opening while another run has the progress window would close
// it under that run: refused until the run has ended.
bool DriveRetroveWindow::_FileSave_Action() {
  fw::CatchAll([&] {
    if (!Local_RunUnderway()) SaveThread->Run();
  });
  return false;
}

bool DriveRetroveWindow::_FileOpen_Action() {
  fw::CatchAll([&] {
    if (!Local_RunUnderway()) OpenThread->Run();
  });
  return false;
}

void DriveRetroveWindow::PushButton4_Action() {
  fw::CatchAll([&] {
    if (!Local_RunUnderway()) OpenThread->Run();
  });
}

namespace {

// Clears the window's archive flag when a thread body ends, however it ends.
struct ArchiveRun {
  explicit ArchiveRun(DriveRetroveWindow& w) : w(w) {
    w.archivebusy = true;
    w.Local_UpdateRunButtons();
  }
  ~ArchiveRun() {
    w.archivebusy = false;
    w.Local_UpdateRunButtons();
  }
  ArchiveRun(const ArchiveRun&) = delete;
  ArchiveRun& operator=(const ArchiveRun&) = delete;
  DriveRetroveWindow& w;
};

}  // namespace

void DriveRetroveWindow::SaveThread_Run() {
  // Kept alive while the thread runs; a window that closes meanwhile ends it.
  auto self = shared_from_this();
  fw::CatchAll([&] {
    Local_FlushFound();
    if (array_extension.empty() || Local_RunUnderway()) return;
    ArchiveRun run(*this);

    const fw::Date now;
    Text base;
    auto record = gDriveFunctions::gDrives ? gDriveFunctions::gDrives->GetItem(thedevice) : nullptr;
    if (record) {
      base = record->GetProperty("DisplayName");
      if (base.empty()) base = record->GetProperty("Drive Title");
    } else if (thefolderitem) {
      base = thefolderitem->Name();
    }
    if (base.empty()) base = SubAppGlobals::kApplication_Name();
    const Text suggested =
        G::FS_MakeCleanFileName(base + " " + now.LongDate() + " " + now.LongTime() + ".dat");

    fw::SaveAsDialog dialog;
    dialog.Request.ActionButtonCaption = L::kCaption_Save();
    dialog.Request.CancelButtonCaption = L::kCaption_Cancel();
    dialog.Request.Filter = {FileTypes::Filter(kArchiveType)};
    if (auto folder = G::FS_GetOutputDefaultFolder())
      dialog.Request.InitialDirectory = folder->Path();
    dialog.Request.SuggestedFileName = suggested;
    const auto chosen = dialog.ShowModal();
    if (!chosen || !IsOpen()) return;

    auto file = sys::FolderItem::FromPath(chosen->string())->CreateBinaryFile(kArchiveType);
    if (!file) {
      G::Global_Dialog(L::kText_ResultsFileNotCreated());
      return;
    }

    Progress_Open();
    if (!myprogress) return;
    myprogress->SetTotalSize(0);
    myprogress->SetByteCount(0);
    myprogress->PushButton1->Enabled(false);
    myprogress->SetStatus(L::kCaption_Processing());
    myprogress->SetProgressMaximum(static_cast<std::int32_t>(array_extension.size()) - 1);

    bool stopped = false;
    bool whole = true;
    for (std::size_t i = 0; i < array_extension.size(); ++i) {
      if (!IsOpen() || !Local_ProgressLive()) {
        stopped = true;
        whole = false;
        break;
      }
      // One group in one step: no yield between the five records.
      const Text group = G::Prefs_MakeLine("array_extension", array_extension[i]) +
                         G::Prefs_MakeLine("array_type", array_type[i]) +
                         G::Prefs_MakeLine("array_start", G::Str_MakeLongLong(array_start[i])) +
                         G::Prefs_MakeLine("array_length", G::Str_MakeLongLong(array_length[i])) +
                         G::Prefs_MakeLine("array_source", array_source[i]);
      if (!file->Write(group)) {
        whole = false;  // a full disk: what was written stays
        break;
      }
      myprogress->SetProgressValue(static_cast<std::int32_t>(i));
      myprogress->SetFileCount(static_cast<std::int32_t>(array_extension.size()));
      fw::YieldToScheduler();
    }
    if (!stopped || (myprogress && !myprogress->IsOpen())) Progress_Close();
    file->Close();
    if (!whole && IsOpen()) G::Global_Dialog(L::kText_ResultsSavedPartly());
  });
}

void DriveRetroveWindow::OpenThread_Run() {
  auto self = shared_from_this();
  fw::CatchAll([&] {
    if (Local_RunUnderway()) return;
    ArchiveRun run(*this);
    const auto chosen = fw::GetOpenFolderItem(FileTypes::Filter(kArchiveType));
    if (!chosen || !IsOpen()) return;
    auto [file, error] = sys::BinaryStream::Open(chosen->string(), false);
    (void)error;
    if (!file) return;

    Cleanup_Reset();
    Progress_Open();
    if (!myprogress) return;
    myprogress->SetTotalSize(0);
    myprogress->SetByteCount(0);
    myprogress->SetStatus(L::kCaption_Processing());
    const double size = static_cast<double>(file->Length());
    myprogress->SetProgressMaximum(Clamp32(size));

    Text extension, type;
    double start = 0, length = 0, position = 0;
    // The file is read in large pieces; fields are taken from the piece.
    std::string piece;
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
      std::string out;
      while (out.size() < n) {
        if (at == piece.size()) {
          piece = file->Read(1 << 20);
          at = 0;
          if (piece.empty()) break;
        }
        const std::size_t k = std::min(n - out.size(), piece.size() - at);
        out.append(piece, at, k);
        at += k;
      }
      return out;
    };
    auto atEnd = [&] { return at == piece.size() && file->EndOfFile(); };
    // One length-prefixed field; false when the end of the file cut it off.
    auto field = [&](Text& out) {
      const Text prefix = take(4);
      // A negative length counts as 0; a length past the end reads what is there.
      const std::int32_t n = std::max<std::int32_t>(0, G::Str_ReturnLong(prefix));
      position += 4 + static_cast<double>(n);
      out = take(static_cast<std::size_t>(n));
      return prefix.size() == 4 && out.size() == static_cast<std::size_t>(n);
    };
    // Each source is looked at once: a disk of the device map, or a file or
    // folder the user may read.
    std::map<Text, bool> allowed;
    std::int32_t refused = 0;
    // Files are filed a batch at a time (one merge instead of one insertion
    // each), and the thread yields every 64 records (or 5 ms), not per record.
    std::vector<FoundEntry> batch;
    using Clock = std::chrono::steady_clock;
    auto lastYield = Clock::now();
    std::uint64_t records = 0;
    auto lastFiling = lastYield;
    auto file_batch = [&] {
      if (batch.empty() || !IsOpen()) return;
      Local_FileBatch(batch);
      batch.clear();
      lastFiling = Clock::now();
      if (myprogress) {
        myprogress->SetProgressValue(Clamp32(std::min(position, size)));
        myprogress->SetFileCount(Process_FileCount());
      }
    };
    while (!atEnd() && IsOpen() && Local_ProgressLive()) {
      Text key, value;
      const bool whole = field(key) && field(value);
      if (!whole) break;  // a record cut off by the end of the file is not acted on
      if (fw::Equals(key, "array_extension")) {
        extension = value;
      } else if (fw::Equals(key, "array_type")) {
        type = value;
      } else if (fw::Equals(key, "array_start")) {
        start = G::Str_ReturnLongLong(value);
      } else if (fw::Equals(key, "array_length")) {
        length = G::Str_ReturnLongLong(value);
      } else if (fw::Equals(key, "array_source")) {
        auto known = allowed.find(value);
        if (known == allowed.end())
          known = allowed.emplace(value, Local_SourceAllowed(value)).first;
        if (known->second)
          batch.push_back({extension, type, start, length, value});
        else
          ++refused;
      }
      const auto now = Clock::now();
      if (++records % 64 == 0 || now - lastYield > std::chrono::milliseconds(5)) {
        // Filed now and then, the list grows while the file is read; rarely
        // enough that a big model is not merged again and again.
        if (batch.size() >= std::max<std::size_t>(1024, array_start.size() / 4) ||
            now - lastFiling > std::chrono::milliseconds(250))
          file_batch();
        fw::YieldToScheduler();
        lastYield = Clock::now();
      }
    }
    file_batch();
    // An archive with no file to file leaves the list empty: so is the count.
    if (IsOpen()) Local_ShowFileCount();
    started = true;
    executing = false;
    Progress_Close();
    file->Close();
    if (refused > 0 && IsOpen()) G::Global_Dialog(L::kText_ArchiveSourcesRefused());
  });
}

bool DriveRetroveWindow::Local_SourceAllowed(const Text& source) {
  return fw::CatchAll([&]() -> bool {
    // A device: exactly the device folder's raw node of a disk the map holds,
    // which the scanner reaches through the map and nothing else.
    const Text folder = devmap::DeviceFolder();
    if (!folder.empty() && source.rfind(folder, 0) == 0) {
      const Text node = source.substr(folder.size());
      const Text name = node.rfind("r", 0) == 0 ? node.substr(1) : node;
      return devmap::IsBsdName(name) && devmap::CurrentMap().Find(name) != nullptr;
    }
    // Otherwise a file or folder that this user can read with their own
    // rights (the recovery reads it as root).
    struct stat st {};
    if (source.empty() || ::stat(source.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    return ::access(source.c_str(), R_OK) == 0;
  });
}
