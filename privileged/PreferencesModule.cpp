/*
 * Loads and saves the application's preferences as an encoded file, while the password is kept
 * apart from it. Global_CheckPrefs is the entry point: it creates a missing file, decodes it, and
 * hands each record through ParseBody to Dispatch. Global_WritePrefs does the reverse and replaces
 * the file as a whole. Both need the installation's PrefsKey, which encodes a per-file key that in
 * turn encodes the records. The file holds just the no-password text for gRootPass; the real
 * password goes to the credential store or, failing that, to the session copy.
 */
#include "privileged/PreferencesModule.h"

#include <fcntl.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cipher/brambletide_encoding.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ValueEncoding.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/random.h"
#include "framework/thread.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/SessionPassword.h"
#include "system/credential_store.h"
#include "system/locations.h"

namespace g = gBrambletideGlobals1;

namespace PreferencesModule {

namespace {

// An empty text and the no-password text both count as having no password.
bool HasPassword(std::string_view p) {
  return !p.empty() && !g::Global_IsNoPassword(p);
}
bool HasPassword(const sys::LockedSecret& p) {
  return HasPassword(p.View());
}

// The password ends up in one place: a successful store clears the session copy, and a failed
// store fills it. Without a password, both are emptied.
void KeepPassword() {
  const Text account = Global_CredentialAccount();
  if (HasPassword(g::gRootPass)) {
    auto status = sys::StoreCredential(account, g::gRootPass.View());
    if (status == sys::CredentialStatus::Ok) {
      SessionPassword::Shared().Clear();
    } else {
      SessionPassword::Shared().Set(g::gRootPass.View());
    }
  } else {
    sys::RemoveCredential(account);
    SessionPassword::Shared().Clear();
  }
}

// The stored password into gRootPass (the no-password text when none); the
// copy read on the way is wiped.
void LoadStoredPassword() {
  Text secret;
  auto status = sys::ReadCredential(Global_CredentialAccount(), &secret);
  // The credential store is asked first, and the session copy is used when the store fails or
  // holds no real password.
  if (!(status == sys::CredentialStatus::Ok && HasPassword(secret)) &&
      !(SessionPassword::Shared().Get(&secret) && HasPassword(secret)))
    secret = g::kNoPassword;
  g::gRootPass = secret;
  explicit_bzero(secret.data(), secret.size());
}

// Writes all of data to fd; 0 or an errno value.
int WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // write() may take fewer bytes than offered: if it takes 600 of 1000, the next round offers
    // the remaining 400 from offset 600. An interrupted call is repeated.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is forced to disk before the caller renames the file, so that the new name does not
  // come to stand for unwritten contents.
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Replaces the file at path by data: a temporary file beside it, then a
// rename, so a failed write keeps the old file. 0 or an errno value.
int ReplaceFile(const std::string& path, const std::string& data) {
  std::error_code ec;
  auto folder = std::filesystem::path(path).parent_path();
  // An error here is not examined, because a missing folder makes mkstemp fail just below.
  std::filesystem::create_directories(folder, ec);
  // The temporary file shares the target's folder so that rename() stays within one file system
  // and swaps the file in a single step.
  std::string tmpl = path + ".XXXXXX";
  int fd = ::mkstemp(tmpl.data());  // mode 0600
  if (fd < 0) return errno;
  ::fchmod(fd, 0600);
  // When the hook is set, it stands in for the write and its result is handled like a real errno
  // value.
  int err = WriteFaultHook ? WriteFaultHook() : WriteAll(fd, data);
  // close() can report a late write error; an earlier error takes precedence.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(tmpl.c_str());
  return err;
}

// The no-password text in gRootPass means that the password has to be fetched from where
// KeepPassword put it. Any other text is the password itself and sets legacy, which makes the
// caller rewrite the file. Keys not known here go to the application's hook, if there is one.
void Dispatch(const Text& key, const Text& value, bool* legacy) {
  if (fw::Equals(key, "gRootPass")) {
    if (g::Global_IsNoPassword(value)) {
      LoadStoredPassword();
    } else {
      g::gRootPass = value;  // an earlier version kept it here
      *legacy = true;
    }
  } else if (fw::Equals(key, "gPrefs_LastVersion")) {
    g::gPrefs_LastVersion = value;
  } else if (fw::Equals(key, "gPrefsDisableFutureVersionChecks")) {
    g::gPrefsDisableFutureVersionChecks = g::Str_ReturnBoolean(value);
  } else if (Application_CheckPrefs) {
    Application_CheckPrefs(key, value);
  }
}

// Reads the records; a length reaching past the end takes what is there
// and ends the walk. Returns whether a legacy password record was read.
bool ParseBody(const std::string& body) {
  bool legacy = false;
  std::size_t p = 0;
  auto length = [&](std::size_t at) -> std::size_t {
    // A length past the end or a negative one counts as 0, so damaged data yields empty texts
    // rather than a bad offset.
    if (at >= body.size()) return 0;
    std::int32_t n = g::Str_ReturnLong(body.substr(at, 4));
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  };
  auto take = [&](std::size_t at, std::size_t n) {
    return at >= body.size() ? std::string() : body.substr(at, n);
  };
  // A record is a 4-byte length, the key, another 4-byte length and the value. For "gRootPass" at
  // offset 0, the key fills bytes 4 to 12, the value's length starts at 13 and the value at 17.
  // Each round moves p by at least 8, so the walk ends even when the lengths are 0.
  while (p + 1 < body.size()) {
    std::size_t n = length(p);
    p += 4;
    Text key = take(p, n);
    p += n;
    std::size_t m = length(p);
    p += 4;
    Text value = take(p, m);
    p += m;
    Dispatch(key, value, &legacy);
    fw::YieldToScheduler();
  }
  return legacy;
}

}  // namespace

// A usable key has exactly 16 letters from A to Z. Anything else comes back as an empty text,
// which reading and writing both treat as no key.
Text Global_PrefsKey() {
  Text key = sys::InstallationSetting("PrefsKey");
  if (key.size() != 16) return {};
  for (char c : key)
    if (c < 'A' || c > 'Z') return {};
  return key;
}

// The effective user decides the account, so a changed effective user looks up a different
// credential. Without a passwd entry, the user number serves as the name.
Text Global_CredentialAccount() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return std::to_string(::geteuid());
}

// Both places KeepPassword can use are emptied, while gRootPass in memory stays as it is.
void Global_RemoveStoredPassword() {
  sys::RemoveCredential(Global_CredentialAccount());
  SessionPassword::Shared().Clear();
}

sys::FolderItemPtr Global_GetPrefsFile() {
  auto folder = sys::SpecialFolder(sys::Location::Preferences);
  if (!folder) return nullptr;
  return folder->Child(PrivilegedServices::kApplication_Name() + " Prefs");
}

std::int32_t Global_WritePrefs() {
  auto file = Global_GetPrefsFile();
  if (!file) return 0;
  const Text builtIn = Global_PrefsKey();
  // Without a key the function leaves early, before the stored password or the existing file is
  // touched.
  if (builtIn.empty()) {
    PrivilegedServices::Log("Preferences not written: the installation has no valid PrefsKey");
    return 0;
  }
  fw::Random random;
  // Each write makes a new key for the records, so the installation's key encodes only this short
  // text.
  Text fileKey;
  for (int i = 0; i < 16; ++i) {
    fileKey += static_cast<char>(64 + static_cast<int>(26 * random.Number()));
    fw::YieldToScheduler();
  }
  Text body = g::Prefs_MakeLine("gRootPass", g::kNoPassword) +
              g::Prefs_MakeLine("gPrefs_LastVersion", kVersion) +
              g::Prefs_MakeLine("gPrefsDisableFutureVersionChecks",
                                g::Str_MakeBoolean(g::gPrefsDisableFutureVersionChecks));
  if (Application_WritePrefs) body += Application_WritePrefs();
  // The password is put away before the file is replaced, and so it is kept even if that write
  // fails.
  KeepPassword();
  const std::string data =
      cipher::BrambletideEncode(fileKey, builtIn) + cipher::BrambletideEncode(body, fileKey);
  int err = ReplaceFile(file->AbsolutePath(), data);
  if (sys::ErrorCodeFromErrno(err) == sys::kDiskFullError)
    PrivilegedServices::Global_Dialog(gBrambletideLanguageStrings::kText_DiskFull());
  return 0;
}

void Global_DefaultPrefs() {
  g::gRootPass = "NoPassWordSupplied";
  g::gPrefs_LastVersion = kVersion;
  if (Application_DefaultPrefs) Application_DefaultPrefs();
}

void Global_CheckPrefs() {
  auto file = Global_GetPrefsFile();
  // Defaults are set before reading, so a setting that has no record in the file keeps its
  // default.
  if (Application_DefaultPrefs) Application_DefaultPrefs();
  if (!file || !file->Exists()) {
    Global_DefaultPrefs();
    Global_WritePrefs();
  }
  file = Global_GetPrefsFile();
  if (!file) return;
  bool legacy = false;
  const Text builtIn = Global_PrefsKey();
  std::ifstream in(file->AbsolutePath(), std::ios::binary);
  if (builtIn.empty()) {
    PrivilegedServices::Log("Preferences not read: the installation has no valid PrefsKey");
    // This also sets the last version to the current one, so the version test below does not start
    // an upgrade.
    Global_DefaultPrefs();
  } else if (in) {
    g::gPrefsGroup = file->Group();
    g::gPrefsOwner = Global_CredentialAccount();
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The first 16 bytes hold the file's key and the rest holds the records: a file of 116 bytes
    // has 100 bytes of records. With 16 bytes or fewer, the body is empty and no record is read.
    const Text fileKey = cipher::BrambletideDecode(data.substr(0, 16), builtIn);
    const std::string body =
        data.size() > 16 ? cipher::BrambletideDecode(data.substr(16), fileKey) : std::string();
    legacy = ParseBody(body);
  }
  // The upgrade hook runs before the write, so its changes are saved with the new version. That
  // write also replaces an old password record, which is why legacy matters only when the versions
  // match.
  if (g::gPrefs_LastVersion != kVersion) {
    g::gPrefs_LastVersion = kVersion;
    if (Application_UpgradePrefs) Application_UpgradePrefs();
    Global_WritePrefs();
  } else if (legacy) {
    // Move the password out of the file at once.
    Global_WritePrefs();
  }
}

}  // namespace PreferencesModule
