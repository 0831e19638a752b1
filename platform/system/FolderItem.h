#pragma once
// A file or folder named by its POSIX path. Items are shared: they are
// handed around as FolderItemPtr and compared to nullptr ("nil").
// Operations report outcomes through their results and LastErrorCode;
// nothing throws.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/date.h"

namespace sys {

class FolderItem;
class BinaryStream;
class TextInputStream;
class TextOutputStream;
using FolderItemPtr = std::shared_ptr<FolderItem>;
using Date = std::chrono::system_clock::time_point;

// Error code of a full disk, as the callers test it.
inline constexpr int kDiskFullError = -34;
// A time point as the framework's local calendar date (whole seconds).
fw::Date ToFrameworkDate(const Date& date);

// Maps an errno value to a LastErrorCode: 0, kDiskFullError, else errno itself.
int ErrorCodeFromErrno(int err);
// Opens a file that is no folder, as the streams do (`flags` as for open(2),
// close-on-exec added): the descriptor, or -1 with *error set to the
// LastErrorCode.
int OpenFileNoFolder(const std::string& path, int flags, int* error);

enum class PathMode {
  Native,  // an absolute POSIX path as it is
  Shell,   // a path as a shell would write it: a backslash escapes the next byte
};

// The item for a path; relative paths are taken from the working folder.
// nil for an empty path or when the parent folder does not exist.
FolderItemPtr GetFolderItem(std::string_view path, PathMode mode = PathMode::Native);

class FolderItem {
 public:
  // Any path; it is made absolute and lexically normalised ("." and "..",
  // repeated and trailing slashes). Never nil.
  static FolderItemPtr FromPath(std::string_view path);

  // POSIX path; also what AbsolutePath returns on this platform.
  const std::string& Path() const { return path_; }
  std::string AbsolutePath() const { return path_; }

  FolderItemPtr Child(std::string_view name) const;
  // nil at a volume root (a mount point, or "/").
  FolderItemPtr Parent() const;

  bool Exists() const;     // the entry itself, links not followed
  bool Directory() const;  // a folder, links not followed
  bool Alias() const;      // a symbolic link
  bool Visible() const;    // not a dot-name
  bool Locked() const;     // immutable flag set, or not writable
  bool IsWriteable() const;

  std::string Name() const;
  // Renames in place; never replaces an existing entry. Returns success.
  bool SetName(std::string_view name);
  std::string DisplayName() const;

  // Entries of a folder sorted by name, links not followed; 1-based.
  // Count re-reads the folder; Item/TrueItem use the last reading.
  int Count() const;
  FolderItemPtr Item(int index) const;
  FolderItemPtr TrueItem(int index) const;

  std::int64_t Length() const;  // 0 for folders and missing items
  // Birth time where the file system keeps one, else modification time.
  std::optional<Date> CreationDate() const;
  std::optional<Date> ModificationDate() const;
  std::string Owner() const;  // account name, or the numeric ID
  std::string Group() const;
  int Permissions() const;  // mode bits (07777), -1 when missing
  bool SetPermissions(int mode);
  std::string MacType() const { return std::string(4, '\0'); }
  std::string MacCreator() const { return std::string(4, '\0'); }
  std::int64_t ResourceForkLength() const { return 0; }

  // One entry: a file, a link or an empty folder (never recursive).
  bool Delete();
  bool CreateAsFolder();
  // Copies a file (or folder tree) into a destination folder under its own
  // name, or to the destination path. Keeps mode and modification date; an
  // existing file of that name is replaced, an existing folder never.
  bool CopyFileTo(const FolderItemPtr& destination);
  // Moves into a destination folder (the Trash folder moves to the Trash
  // with its info file) or to the destination path; never replaces.
  bool MoveFileTo(const FolderItemPtr& destination);
  // Opens with the default application; a "Name.app" folder of ours runs
  // Name.app/Contents/MacOS/Name.
  bool Launch(bool activate = true) const;

  int LastErrorCode() const { return last_error_; }

  // Streams; nil when the file cannot be opened or created.
  std::shared_ptr<BinaryStream> CreateBinaryFile(std::string_view file_type = {});
  std::shared_ptr<BinaryStream> OpenAsBinaryFile(bool write = false);
  std::shared_ptr<TextOutputStream> CreateTextFile();
  std::shared_ptr<TextOutputStream> AppendToTextFile();
  std::shared_ptr<TextInputStream> OpenAsTextFile();

  bool operator==(const FolderItem& other) const { return path_ == other.path_; }

 private:
  explicit FolderItem(std::string path) : path_(std::move(path)) {}
  bool Fail(int err);
  bool MoveToTrash();

  std::string path_;
  int last_error_ = 0;
  mutable std::mutex mutex_;
  mutable std::optional<std::vector<std::string>> entries_;
};

// Lexical normalisation of an absolute path (exposed for tests).
std::string NormalisePath(std::string_view path);

}  // namespace sys
