/*
 * Maps a type and number to a file path, or a picture number to a function that makes the picture.
 * Add, AddPicture and AddFolder fill the maps; the Get methods count the request, look the number
 * up and load the resource without caching it.
 */
#include "framework/resources.h"

#include "framework/mousecursor.h"
#include "framework/picture.h"
#include "framework/sound.h"
#include "framework/text.h"

namespace fw {

ResourceFile& ResourceFile::Shared() {
  static ResourceFile r;
  return r;
}

void ResourceFile::Add(Type type, int number, std::filesystem::path file) {
  // A second file for the same type and number replaces the first.
  files_[{type, number}] = std::move(file);
}

void ResourceFile::AddPicture(int number, std::function<std::shared_ptr<Picture>()> make) {
  makers_[number] = std::move(make);
}

int ResourceFile::AddFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  int n = 0;
  // With the error code nothing is thrown for an unreadable folder: the loop ends and the count so
  // far is returned.
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    auto stem = it->path().stem().string();
    // The last underscore splits the name: "picture_168" gives "picture" and "168", while
    // "my_picture_12" gives "my_picture", which matches no type.
    auto us = stem.rfind('_');
    if (us == std::string::npos) continue;
    auto kind = stem.substr(0, us);
    auto num = stem.substr(us + 1);
    if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos) continue;
    Type t;
    if (Equals(kind, "picture"))
      t = Type::Picture;
    else if (Equals(kind, "sound"))
      t = Type::Sound;
    else if (Equals(kind, "cursor"))
      t = Type::Cursor;
    else
      continue;
    Add(t, std::stoi(num), it->path());
    // Counts files, not numbers: picture_1.png and picture_1.jpg add 2 but leave one entry.
    ++n;
  }
  return n;
}

void ResourceFile::Clear() {
  files_.clear();
  makers_.clear();
  reads_.clear();
}

std::shared_ptr<Picture> ResourceFile::GetPicture(int number) const {
  // Counted before the lookup, so requests for unregistered numbers count too.
  ++reads_[{Type::Picture, number}];
  // A maker takes precedence over a file of the same number, even if it returns null.
  if (auto m = makers_.find(number); m != makers_.end()) return m->second();
  auto it = files_.find({Type::Picture, number});
  if (it == files_.end()) return nullptr;
  return Picture::Open(it->second.string());
}

std::shared_ptr<Sound> ResourceFile::GetSound(int number) const {
  ++reads_[{Type::Sound, number}];
  auto it = files_.find({Type::Sound, number});
  if (it == files_.end()) return nullptr;
  return Sound::Open(it->second);
}

std::shared_ptr<MouseCursor> ResourceFile::GetCursor(int number) const {
  ++reads_[{Type::Cursor, number}];
  auto it = files_.find({Type::Cursor, number});
  if (it == files_.end()) return nullptr;
  auto pic = Picture::Open(it->second.string());
  if (!pic) return nullptr;
  return std::make_shared<MouseCursor>(*pic, pic->Width() / 2, pic->Height() / 2);
}

int ResourceFile::ReadCount(Type type, int number) const {
  // Using find keeps a query from adding an entry.
  auto it = reads_.find({type, number});
  return it == reads_.end() ? 0 : it->second;
}

}  // namespace fw
