#pragma once
// The application's resource file: pictures, sounds and cursors by
// (type, number). Numbers are per type: picture 168 and sound 168 are two
// resources. Other code fills the registry (files on disk, or images made in
// code); each Get loads anew and returns null when nothing is registered or
// the file cannot be read.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace fw {

class Picture;
class Sound;
class MouseCursor;

class ResourceFile {
 public:
  enum class Type { Picture, Sound, Cursor };

  static ResourceFile& Shared();

  void Add(Type type, int number, std::filesystem::path file);
  void AddPicture(int number, std::function<std::shared_ptr<Picture>()> make);
  // Registers every file of a folder named "<type>_<number>.<ext>", type being
  // picture, sound or cursor (e.g. picture_168.png). Returns how many.
  int AddFolder(const std::filesystem::path& folder);
  void Clear();

  std::shared_ptr<Picture> GetPicture(int number) const;
  std::shared_ptr<Sound> GetSound(int number) const;
  // Cursor files are pictures; the hot spot is the centre.
  std::shared_ptr<MouseCursor> GetCursor(int number) const;
  // How often each (type, number) was read, for checks of caching callers.
  int ReadCount(Type type, int number) const;

 private:
  std::map<std::pair<Type, int>, std::filesystem::path> files_;
  std::map<int, std::function<std::shared_ptr<Picture>()>> makers_;
  mutable std::map<std::pair<Type, int>, int> reads_;
};

}  // namespace fw
