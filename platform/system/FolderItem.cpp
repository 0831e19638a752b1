/*
 * Implements file items, which hold an absolute path and ask the file system again at each query
 * instead of caching its answers. Existence and type come from lstat, so a symbolic link is
 * described as itself and not as its target. The exception to fresh queries is the folder listing:
 * Count stores a sorted snapshot in entries_, and TrueItem indexes into it. Operations that change
 * the disk pass their errno through Fail, which sets last_error_ and the bool result. Copying,
 * moving and trashing share CopyTree, RemoveTree and RenameNoReplace, and a successful rename or
 * move updates path_.
 */
#include "system/FolderItem.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "system/BinaryStream.h"
#include "system/TextInputStream.h"
#include "system/TextOutputStream.h"
#include "system/appleevent.h"
#include "system/locations.h"
#include "system/volumes.h"

namespace sys {
namespace {

bool LStat(const std::string& path, struct stat* st) {
  return ::lstat(path.c_str(), st) == 0;
}

Date FromTimespec(const struct timespec& ts) {
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(ts.tv_sec) +
                                                         std::chrono::nanoseconds(ts.tv_nsec)));
}

// The parent of "/a/b" is "/a"; for "/a" and for "/" itself it is "/".
std::string Dirname(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Basename(const std::string& path) {
  if (path == "/") return "/";
  return path.substr(path.rfind('/') + 1);
}

// The root already ends in a slash, so it is handled apart to avoid "//name".
std::string JoinPath(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// Makes each level from the top down: "/a/b" tries "/a", then "/a/b". Results are ignored because
// existing levels fail with EEXIST; a real failure shows when the caller uses the folder.
void MakeFolders(const std::string& path) {
  for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    ::mkdir(path.substr(0, pos).c_str(), 0700);
    // Tested after mkdir, since the last component has no slash behind it and would otherwise be
    // skipped.
    if (pos == std::string::npos) break;
  }
}

// Returns 0 or the errno. The kernel checks and renames in one step, so an existing target gives
// EEXIST and is left alone. EXDEV (another file system) tells callers to copy and delete instead.
int RenameNoReplace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
}

// Copies contents, mode and times, and returns 0 or an errno. A target left incomplete by an error
// is unlinked at the end.
int CopyRegularFile(const std::string& from, const std::string& to, const struct stat& st) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest of the block is offered again. The break
    // on error leaves only this inner loop, hence the second check below it.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += w;
    }
    if (err) break;
  }
  // Mode and times come after the data: the umask may have cut the mode given to open, and each
  // write changes the modification time.
  if (!err) {
    ::fchmod(out, st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
  }
  // A close error can be the first sign of a failed write, so it counts unless an earlier error is
  // already held.
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (err) ::unlink(to.c_str());
  return err;
}

// Recreates links instead of following them, merges folders into existing ones, and refuses other
// special files with ENOTSUP. The first error stops the copy, and entries already copied stay in
// place.
int CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  if (!LStat(from, &st)) return errno;
  if (S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    // readlink adds no terminating null, so its return value alone gives the length.
    target.resize(static_cast<size_t>(n));
    return ::symlink(target.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) return errno;
    struct stat dst;
    // EEXIST above may have come from a file or a link. Only a real folder is accepted, so the
    // copy does not go through a link to some other place.
    if (!LStat(to, &dst) || !S_ISDIR(dst.st_mode)) return ENOTDIR;
    auto item = FolderItem::FromPath(from);
    int count = item->Count();
    for (int i = 1; i <= count; ++i) {
      auto child = item->TrueItem(i);
      if (int err = CopyTree(child->Path(), JoinPath(to, child->Name()))) return err;
    }
    return 0;
  }
  if (!S_ISREG(st.st_mode)) return ENOTSUP;
  struct stat dst;
  if (LStat(to, &dst) && S_ISDIR(dst.st_mode)) return EISDIR;
  return CopyRegularFile(from, to, st);
}

// Empties a folder before removing it, because rmdir takes only empty ones. lstat makes a link to
// a folder count as a link: it is unlinked and its target is untouched.
int RemoveTree(const std::string& path) {
  struct stat st;
  if (!LStat(path, &st)) return errno;
  if (S_ISDIR(st.st_mode)) {
    auto item = FolderItem::FromPath(path);
    int count = item->Count();
    for (int i = 1; i <= count; ++i) {
      // The indexes refer to the snapshot Count took, so deleting entry 1 does not move entry 2
      // into its place.
      if (int err = RemoveTree(item->TrueItem(i)->Path())) return err;
    }
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
  }
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

// Leaves slashes alone so the path keeps its structure, and encodes byte by byte: a space (0x20)
// becomes "%20", and a two-byte UTF-8 letter becomes two escapes. The unsigned char keeps c >> 4
// within 0 to 15 and the isalnum argument valid.
std::string PercentEncodePath(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The bundle's four-character signature: Contents/PkgInfo ("APPL" + code),
// else CFBundleSignature in Contents/Info.plist; "" when it has none.
std::string BundleSignature(const std::string& bundle) {
  std::string pkg;
  if (auto in = TextInputStream::Open(bundle + "/Contents/PkgInfo").first) pkg = in->ReadAll();
  if (pkg.size() >= 8 && pkg.compare(0, 4, "APPL") == 0 && pkg.compare(4, 4, "????") != 0)
    return pkg.substr(4, 4);
  auto in = TextInputStream::Open(bundle + "/Contents/Info.plist").first;
  if (!in) return {};
  std::string text = in->ReadAll();
  auto key = text.find("<key>CFBundleSignature</key>");
  if (key == std::string::npos) return {};
  auto open = text.find("<string>", key);
  auto close = text.find("</string>", key);
  // Both searches start at the key, so a closing tag found before the opening one means the value
  // is not a string as expected.
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  // The 8 is the length of the opening tag, so the result is just the text between the tags.
  std::string sig = text.substr(open + 8, close - open - 8);
  return sig == "????" ? std::string() : sig;
}

}  // namespace

// Converts to local calendar time in whole seconds. floor rounds towards the past even before
// 1970, so -0.5 s becomes -1 and not 0. tm counts years from 1900 and months from 0, hence the
// additions.
fw::Date ToFrameworkDate(const Date& date) {
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
  struct tm tm;
  ::localtime_r(&t, &tm);
  return fw::Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// A full disk and an exhausted quota both become kDiskFullError, so callers have one value to
// test. Other errno values pass through unchanged.
int ErrorCodeFromErrno(int err) {
  if (err == 0) return 0;
  if (err == ENOSPC || err == EDQUOT) return kDiskFullError;
  return err;
}

// Opening a folder read-only succeeds on Linux, so the type is checked afterwards. Using fstat on
// the descriptor tests the very object that was opened, even if the path has changed meanwhile.
// *error is set on every return.
int OpenFileNoFolder(const std::string& path, int flags, int* error) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrorCodeFromErrno(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    *error = ErrorCodeFromErrno(EISDIR);
    return -1;
  }
  *error = 0;
  return fd;
}

// Works on the text alone, without resolving links: "/a//b/./../c/" becomes "/a/c". A ".." at the
// root is dropped, and the result starts with a slash and has no trailing one, except for "/"
// itself.
std::string NormalisePath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    // Makes the last part end at the end of the text; pos then becomes size + 1, which ends the
    // loop.
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// Relative paths are taken from the current directory, and an empty path yields that directory
// itself. The item need not exist.
FolderItemPtr FolderItem::FromPath(std::string_view path) {
  std::string full;
  if (path.empty() || path.front() != '/') {
    char cwd[4096];
    full = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    full += '/';
  }
  full += path;
  return FolderItemPtr(new FolderItem(NormalisePath(full)));
}

FolderItemPtr GetFolderItem(std::string_view path, PathMode mode) {
  std::string p;
  if (mode == PathMode::Shell) {
    for (size_t i = 0; i < path.size(); ++i) {
      // A backslash is dropped and the character after it is taken literally, so an escaped space
      // becomes a plain space and a double backslash a single one. A lone backslash at the end is
      // kept.
      if (path[i] == '\\' && i + 1 < path.size()) ++i;
      p += path[i];
    }
  } else {
    p = path;
  }
  if (p.empty()) return nullptr;
  auto item = FolderItem::FromPath(p);
  struct stat st;
  // The item itself may be missing, as it must be before it is created, but its parent has to be a
  // folder. stat follows links here, so a link to a folder is a valid parent.
  if (item->Path() != "/" &&
      (::stat(Dirname(item->Path()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    return nullptr;
  return item;
}

// Returns true for 0, so "return Fail(0)" reports success and also clears an earlier error.
bool FolderItem::Fail(int err) {
  last_error_ = ErrorCodeFromErrno(err);
  return err == 0;
}

// Accepts a single name only, which keeps the joined path normalised without another
// NormalisePath. It does not test whether the child exists.
FolderItemPtr FolderItem::Child(std::string_view name) const {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return nullptr;
  return FolderItemPtr(new FolderItem(JoinPath(path_, name)));
}

FolderItemPtr FolderItem::Parent() const {
  // A mount point counts as a top level like the root, so climbing through parents ends there.
  if (path_ == "/" || IsMountPoint(path_)) return nullptr;
  return FolderItemPtr(new FolderItem(Dirname(path_)));
}

// True even for a link whose target is gone, because lstat looks at the link.
bool FolderItem::Exists() const {
  struct stat st;
  return LStat(path_, &st);
}

bool FolderItem::Directory() const {
  struct stat st;
  return LStat(path_, &st) && S_ISDIR(st.st_mode);
}

bool FolderItem::Alias() const {
  struct stat st;
  return LStat(path_, &st) && S_ISLNK(st.st_mode);
}

bool FolderItem::Visible() const {
  return Name().empty() || Name().front() != '.';
}

bool FolderItem::Locked() const {
  struct statx sx;
  if (::statx(AT_FDCWD, path_.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0)
    return false;
  // The mask tells whether the file system reports the immutable flag at all; without that bit the
  // flag's value means nothing.
  if ((sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE))
    return true;
  return !IsWriteable();
}

bool FolderItem::IsWriteable() const {
  // access follows links, so for a link this answers for its target.
  return ::access(path_.c_str(), W_OK) == 0;
}

std::string FolderItem::Name() const {
  return Basename(path_);
}

bool FolderItem::SetName(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == ".." ||
      path_ == "/")
    return Fail(EINVAL);
  std::string target = JoinPath(Dirname(path_), name);
  // Keeping the same name is a success. RenameNoReplace would find the item itself at the target
  // and return EEXIST.
  if (target == path_) return Fail(0);
  if (int err = RenameNoReplace(path_, target)) return Fail(err);
  // Changed only after the rename worked, so a failure leaves the item pointing at the existing
  // entry. The stored listing is dropped with the old path.
  path_ = target;
  std::lock_guard lock(mutex_);
  entries_.reset();
  return Fail(0);
}

std::string FolderItem::DisplayName() const {
  std::string name = Name();
  // The length test keeps a folder named just ".app" from getting an empty name; "Tool.app" is
  // shown as "Tool".
  if (Directory() && name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0)
    return name.substr(0, name.size() - 4);
  return name;
}

// Takes a new snapshot on each call and returns its size, or 0 when the folder cannot be opened.
// Calling it again is how a listing is refreshed.
int FolderItem::Count() const {
  std::vector<std::string> names;
  // A link to a folder is not entered.
  int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  // After a successful fdopendir the descriptor belongs to dir and closedir closes it; only a
  // failed one leaves it to be closed here.
  if (!dir && fd >= 0) ::close(fd);
  if (dir) {
    while (dirent* e = ::readdir(dir)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
  }
  // readdir has no fixed order, so sorting gives an index the same meaning across listings of an
  // unchanged folder.
  std::sort(names.begin(), names.end());
  std::lock_guard lock(mutex_);
  entries_ = std::move(names);
  return static_cast<int>(entries_->size());
}

FolderItemPtr FolderItem::Item(int index) const {
  return TrueItem(index);
}

// Indexes run from 1 to the last Count. Names come from the snapshot, so an entry deleted since
// then still yields an item.
FolderItemPtr FolderItem::TrueItem(int index) const {
  {
    std::lock_guard lock(mutex_);
    if (entries_) {
      if (index < 1 || index > static_cast<int>(entries_->size())) return nullptr;
      return FolderItemPtr(new FolderItem(JoinPath(path_, (*entries_)[index - 1])));
    }
  }
  // No listing yet: Count fills entries_, and the second pass finds it. The block above has ended
  // by now, which releases mutex_ before Count locks it.
  Count();
  return TrueItem(index);
}

std::int64_t FolderItem::Length() const {
  struct stat st;
  // Folders and missing entries give 0. For a link, st_size is the length of its target text.
  if (!LStat(path_, &st) || S_ISDIR(st.st_mode)) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<Date> FolderItem::CreationDate() const {
  struct statx sx;
  if (::statx(AT_FDCWD, path_.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0)
    return std::nullopt;
  // Not every file system records a birth time; stx_mask says whether it was supplied, and the
  // modification time is used otherwise.
  const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  struct timespec ts = {static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
  return FromTimespec(ts);
}

std::optional<Date> FolderItem::ModificationDate() const {
  struct stat st;
  if (!LStat(path_, &st)) return std::nullopt;
  return FromTimespec(st.st_mtim);
}

std::string FolderItem::Owner() const {
  struct stat st;
  if (!LStat(path_, &st)) return {};
  struct passwd pw, *result = nullptr;
  char buffer[4096];
  if (::getpwuid_r(st.st_uid, &pw, buffer, sizeof buffer, &result) == 0 && result)
    return result->pw_name;
  // An id without an account entry is returned as digits, so an existing item still has an owner
  // to show.
  return std::to_string(st.st_uid);
}

std::string FolderItem::Group() const {
  struct stat st;
  if (!LStat(path_, &st)) return {};
  struct group gr, *result = nullptr;
  char buffer[4096];
  if (::getgrgid_r(st.st_gid, &gr, buffer, sizeof buffer, &result) == 0 && result)
    return result->gr_name;
  return std::to_string(st.st_gid);
}

int FolderItem::Permissions() const {
  struct stat st;
  if (!LStat(path_, &st)) return -1;
  // The mask drops the file type bits: 0100644 becomes 0644. The -1 for a missing item therefore
  // cannot be mistaken for a mode.
  return static_cast<int>(st.st_mode & 07777);
}

bool FolderItem::SetPermissions(int mode) {
  return Fail(::chmod(path_.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno);
}

bool FolderItem::Delete() {
  struct stat st;
  if (!LStat(path_, &st)) return Fail(errno);
  // Unlike RemoveTree this does not descend, so a folder that still has entries fails and keeps
  // them.
  int rc = S_ISDIR(st.st_mode) ? ::rmdir(path_.c_str()) : ::unlink(path_.c_str());
  return Fail(rc == 0 ? 0 : errno);
}

bool FolderItem::CreateAsFolder() {
  return Fail(::mkdir(path_.c_str(), 0777) == 0 ? 0 : errno);
}

// A destination that is a folder receives the item under its own name; any other destination is
// taken as the full new path. path_ stays with the original.
bool FolderItem::CopyFileTo(const FolderItemPtr& destination) {
  if (!destination) return Fail(EINVAL);
  std::string target =
      destination->Directory() ? JoinPath(destination->Path(), Name()) : destination->Path();
  // Copying a file onto itself would truncate it on opening the target, before its contents were
  // read.
  if (target == path_) return Fail(EINVAL);
  return Fail(CopyTree(path_, target));
}

bool FolderItem::MoveFileTo(const FolderItemPtr& destination) {
  if (!destination) return Fail(EINVAL);
  // The Trash needs an info file and a unique name, which a plain move would not provide.
  if (destination->Path() == LocationPath(Location::Trash)) return MoveToTrash();
  if (!Exists()) return Fail(ENOENT);
  std::string target =
      destination->Directory() ? JoinPath(destination->Path(), Name()) : destination->Path();
  if (target == path_) return Fail(0);
  int err = RenameNoReplace(path_, target);
  if (err == EXDEV) {
    // CopyTree would merge into or overwrite an existing target, so this check keeps the refusal
    // that RenameNoReplace gives within one file system.
    if (FolderItem::FromPath(target)->Exists()) return Fail(EEXIST);
    err = CopyTree(path_, target);
    // The original is removed only after the whole copy succeeded.
    if (!err) err = RemoveTree(path_);
  }
  if (err) return Fail(err);
  path_ = target;
  return Fail(0);
}

// freedesktop Trash: reserve a unique name with an info file (O_EXCL), then
// move the entry into files/.
bool FolderItem::MoveToTrash() {
  if (!Exists()) return Fail(ENOENT);
  const std::string files = LocationPath(Location::Trash);
  const std::string info = LocationPath(Location::TrashInfo);
  MakeFolders(files);
  MakeFolders(info);
  const std::string name = Name();
  std::string chosen;
  int fd = -1;
  // Tries the plain name, then numbered ones up to 9999: "note.txt", "note 2.txt", "note 3.txt".
  // The loop ends once an info file has been created.
  for (int n = 1; n < 10000 && fd < 0; ++n) {
    std::string candidate = name;
    if (n > 1) {
      auto dot = name.rfind('.');
      // Without an extension, or with only a leading dot, the number goes at the end: ".profile"
      // becomes ".profile 2".
      if (dot == std::string::npos || dot == 0) dot = name.size();
      candidate = name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
    }
    struct stat st;
    // Also skips names present in files/ that have no info file, which O_EXCL alone would not
    // notice.
    if (LStat(JoinPath(files, candidate), &st)) continue;
    fd = ::open(JoinPath(info, candidate + ".trashinfo").c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only EEXIST means that the name is taken; other errors would recur with every number, so
    // they end the attempt.
    if (fd < 0 && errno != EEXIST) return Fail(errno);
    chosen = candidate;
  }
  if (fd < 0) return Fail(EEXIST);
  std::time_t now = std::time(nullptr);
  struct tm tm;
  ::localtime_r(&now, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  // Records the original path, so it must be built before path_ changes. The date is in local
  // time.
  std::string text =
      "[Trash Info]\nPath=" + PercentEncodePath(path_) + "\nDeletionDate=" + date + "\n";
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int close_rc = ::close(fd);
  const std::string info_path = JoinPath(info, chosen + ".trashinfo");
  if (!written || close_rc != 0) {
    int err = errno;
    ::unlink(info_path.c_str());
    // EIO stands in when errno holds no error, since Fail(0) would report success.
    return Fail(err ? err : EIO);
  }
  const std::string target = JoinPath(files, chosen);
  int err = RenameNoReplace(path_, target);
  if (err == EXDEV) {
    // Trash on another file system: copy, then delete the original, under the name reserved above.
    err = CopyTree(path_, target);
    if (!err) err = RemoveTree(path_);
  }
  // The info file must not outlive a failed move, or it would describe an entry that was not
  // trashed.
  if (err) {
    ::unlink(info_path.c_str());
    return Fail(err);
  }
  path_ = target;
  return Fail(0);
}

// Returns whether a process was started or a running helper took over, not whether the item opened
// well.
bool FolderItem::Launch(bool /*activate*/) const {
  if (!Exists()) return false;
  std::string name = Name();
  if (Directory() && name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) {
    // A helper of ours that already runs re-reads its hand-off instead.
    std::string signature = BundleSignature(path_);
    if (!signature.empty() && HandOffToRunningHelper(signature)) return true;
    // The program is expected to bear the bundle's name: "Tool.app" gives "Contents/MacOS/Tool".
    // If that is not executable, the bundle goes to xdg-open like any other item.
    std::string exe = path_ + "/Contents/MacOS/" + name.substr(0, name.size() - 4);
    if (::access(exe.c_str(), X_OK) == 0)
      return QProcess::startDetached(QString::fromStdString(exe), {});
  }
  // The path is passed as its own argument without a shell, so spaces and quotes in it need no
  // escaping.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path_)});
}

// The argument is ignored. The stream factories here and below return codes already in
// last_error_'s form, so these are stored directly and not through Fail; success stores 0 and
// failure returns null.
std::shared_ptr<BinaryStream> FolderItem::CreateBinaryFile(std::string_view) {
  auto s = BinaryStream::Create(path_);
  last_error_ = s.second;
  return s.first;
}

std::shared_ptr<BinaryStream> FolderItem::OpenAsBinaryFile(bool write) {
  auto s = BinaryStream::Open(path_, write);
  last_error_ = s.second;
  return s.first;
}

std::shared_ptr<TextOutputStream> FolderItem::CreateTextFile() {
  auto s = TextOutputStream::Create(path_, false);
  last_error_ = s.second;
  return s.first;
}

std::shared_ptr<TextOutputStream> FolderItem::AppendToTextFile() {
  auto s = TextOutputStream::Create(path_, true);
  last_error_ = s.second;
  return s.first;
}

std::shared_ptr<TextInputStream> FolderItem::OpenAsTextFile() {
  auto s = TextInputStream::Open(path_);
  last_error_ = s.second;
  return s.first;
}

}  // namespace sys
