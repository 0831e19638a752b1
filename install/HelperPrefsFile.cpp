/*
 * Creates a helper application's preferences file once. A new random file key enciphers the body
 * and is itself enciphered under the installation's key, so a reader has to recover the file key
 * first. The file is either written completely or removed again.
 */
#include "install/HelperPrefsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cipher/brambletide_encoding.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ValueEncoding.h"
#include "framework/random.h"
#include "framework/thread.h"
#include "privileged/PreferencesModule.h"
#include "privileged/PrivilegedServices.h"
#include "system/locations.h"

namespace g = gBrambletideGlobals1;

namespace HelperPrefsFile {

Text FileName(const Text& entry) {
  const auto dot = entry.find('.');
  return (dot == Text::npos ? entry : entry.substr(0, dot)) + " Prefs";
}

sys::FolderItemPtr File(const Text& entry) {
  auto folder = sys::SpecialFolder(sys::Location::Preferences);
  return folder ? folder->Child(FileName(entry)) : nullptr;
}

bool WriteIfMissing(const Text& entry) {
  auto file = File(entry);
  if (!file || file->Exists()) return false;
  const Text installationKey = PreferencesModule::Global_PrefsKey();
  if (installationKey.empty()) {
    PrivilegedServices::Log(
        "Helper preferences not written: the installation has no valid PrefsKey");
    return false;
  }
  fw::Random random;
  Text fileKey;
  for (int i = 0; i < 16; ++i) {
    // A Number() of 0.5, for example, gives 64 + 13 = 77, the letter "M".
    fileKey += static_cast<char>(64 + static_cast<int>(26 * random.Number()));
    fw::YieldToScheduler();
  }
  Text body = g::Prefs_MakeLine("gRootPass", g::kNoPassword);
  if (PreferencesModule::Application_WritePrefs)
    body += PreferencesModule::Application_WritePrefs();
  const std::string data = cipher::BrambletideEncode(fileKey, installationKey) +
                           cipher::BrambletideEncode(body, fileKey);
  // A new file only, readable by its owner alone.
  int fd = ::open(file->AbsolutePath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes the open fail if the file has appeared since the Exists test, for instance during
  // the yields above; that file is then left as it is.
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    // A write may take fewer bytes than offered, so each pass goes on from `done`. An interrupted
    // call is simply repeated.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Closing can report a write error that came late, so it counts as a failure too.
  if (::close(fd) != 0) ok = false;
  // A partial file left here would pass the Exists test on the next call and never be replaced.
  if (!ok) ::unlink(file->AbsolutePath().c_str());
  return ok;
}

}  // namespace HelperPrefsFile
