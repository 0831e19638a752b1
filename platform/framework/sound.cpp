/*
 * Plays a sound file through a command-line player started as a detached process, so Play does not
 * wait for the sound to end.
 */
#include "framework/sound.h"

#include <QProcess>
#include <QStandardPaths>

namespace fw {

Sound::Sound(std::filesystem::path file) : file_(std::move(file)) {}

std::shared_ptr<Sound> Sound::Open(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  return std::make_shared<Sound>(file);
}

void Sound::Play() {
  // Counts the call even when no device or player is found.
  ++plays_;
  std::error_code ec;
  if (!std::filesystem::exists("/dev/snd", ec)) return;
  QString player = QStandardPaths::findExecutable("aplay");
  if (player.isEmpty()) player = QStandardPaths::findExecutable("paplay");
  if (player.isEmpty()) return;
  QStringList args;
  // "paplay" also ends with "aplay", so the second test keeps -q for aplay alone.
  if (player.endsWith("aplay") && !player.endsWith("paplay")) args << "-q";
  args << QString::fromStdString(file_.string());
  QProcess::startDetached(player, args);
}

}  // namespace fw
