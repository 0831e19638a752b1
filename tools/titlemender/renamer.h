#pragma once
// Renames the files of one folder tree by their content. The tree is opened
// once and walked by descriptors: links are never followed, nothing outside
// it is touched, and a rename never replaces an existing entry (" 2", " 3"
// are added instead). Files without a usable name stay as they are.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace titlemender {

struct RenameSummary {
  int examined = 0;
  int renamed = 0;
  int unnamed = 0;  // nothing in the content to name them by, or already so named
  int failed = 0;   // could not be read or renamed
};

// The base name for an open file (ProposeBaseName's answer), or nullopt
// when the file could not be read.
using Namer = std::function<std::optional<std::string>(int fd, const std::string& fileName)>;

class FolderRenamer {
 public:
  // Without a namer the names are read in this process.
  explicit FolderRenamer(Namer namer = {});
  ~FolderRenamer();
  // Opens the folder (not through a link) and lists its regular files, at
  // most `maxDepth` folders deep and `maxFiles` in all. False when the
  // folder cannot be opened.
  bool Open(const std::string& folder, int maxDepth = 8, int maxFiles = 200000);
  int Total() const { return static_cast<int>(files_.size()); }
  int Done() const { return next_; }
  bool Finished() const { return next_ >= Total(); }
  // Handles the next `count` files; returns the old and new names of the
  // files renamed (paths relative to the folder).
  std::vector<std::pair<std::string, std::string>> Step(int count);
  const RenameSummary& Summary() const { return summary_; }

 private:
  struct Entry {
    int dir;  // index into dirs_
    std::string name;
    std::string relative;
  };
  void List(int dirIndex, const std::string& prefix, int depth, int maxDepth, int maxFiles);
  bool RenameOne(const Entry& e, std::string* newName);

  Namer namer_;
  std::vector<int> dirs_;  // open descriptors; dirs_[0] is the folder
  std::vector<Entry> files_;
  int next_ = 0;
  RenameSummary summary_;
};

// The extension of a name (after its last "."), "" when none; a leading dot
// alone is no extension.
std::string ExtensionOf(const std::string& name);
// Whether `stem` is `base` or `base` + " " + a number (already named so).
bool AlreadyNamed(const std::string& stem, const std::string& base);

}  // namespace titlemender
