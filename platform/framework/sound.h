#pragma once
// A sound from the resource file. Play starts it and returns at once; where
// there is no audio device (or no player) it does nothing.

#include <filesystem>
#include <memory>

namespace fw {

class Sound {
 public:
  explicit Sound(std::filesystem::path file);
  static std::shared_ptr<Sound> Open(const std::filesystem::path& file);
  void Play();
  const std::filesystem::path& File() const { return file_; }
  // How often Play was called (for checks).
  int PlayCount() const { return plays_; }

 private:
  std::filesystem::path file_;
  int plays_ = 0;
};

}  // namespace fw
