/*
 * Prepares the inputs of the sudo runs inside one work folder. WriteFixtureImages hands the
 * fixture bytes to both image writers; failed shell commands come back as false, while failed
 * filesystem calls throw. StageRootOwnedTools depends on its order: the user first gets the whole
 * work folder, then the tools are copied in and home/opt goes back to root.
 */
#include "support/tool_staging.h"

#include <fstream>

#include "carvelight/real_fixtures.h"
#include "support/sudo_account.h"

namespace sudotest {

void WriteDiskImage(const fs::path& image, const std::vector<std::string>& files) {
  std::string disk(2 << 20, '\0');
  std::size_t at = 4096;
  for (const auto& f : files) {
    // A file has to fit its 8192-byte slot, or the next one overwrites its tail. Index 1 lands at
    // 4096 + 8192 = 12288; index 256 would start at 2101248, past the end of the 2097152-byte
    // string, and replace would throw.
    disk.replace(at, f.size(), f);
    at += 8192;
  }
  std::ofstream(image, std::ios::binary) << disk;
}

bool MakeFatWithOneDeleted(const fs::path& work, const std::string& kept, const std::string& gone) {
  const std::string fat = (work / "fat.img").string(), m = "MTOOLS_SKIP_CHECK=1 ";
  std::ofstream(work / "kept", std::ios::binary) << kept;
  std::ofstream(work / "gone", std::ios::binary) << gone;
  // On the fresh volume this copy order puts the clusters of G between K1 and K2, and mdel frees
  // them without wiping their data.
  return System("truncate -s 16M " + fat + " && mkfs.fat -F 16 -s 4 " + fat + " >/dev/null && " +
                m + "mcopy -i " + fat + " " + (work / "kept").string() + " ::K1 && " + m +
                "mcopy -i " + fat + " " + (work / "gone").string() + " ::G && " + m + "mcopy -i " +
                fat + " " + (work / "kept").string() + " ::K2 && " + m + "mdel -i " + fat +
                " ::G") == 0;
}

bool WriteFixtureImages(const fs::path& work, std::size_t goneSize) {
  const auto fixtures = RealFixtures();
  std::vector<std::string> files;
  for (const auto& f : fixtures) files.push_back(f.bytes);
  WriteDiskImage(work / "disk.img", files);
  std::string kept = fixtures[2].bytes, gone = fixtures[0].bytes;
  kept.resize(20000, 'k');
  if (goneSize) gone.resize(goneSize, 'd');
  return MakeFatWithOneDeleted(work, kept, gone);
}

void LinkResources(const fs::path& folder, const fs::path& resources) {
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(resources))
    if (e.path().extension() != ".app") fs::create_symlink(e.path(), folder / e.path().filename());
}

std::string SilentWave() {
  // The explicit lengths keep the NUL bytes at which a plain literal would end. The RIFF size 0x2c
  // is 44: 4 for WAVE, 24 for the fmt chunk and 16 for the data chunk.
  return "RIFF" + std::string("\x2c\0\0\0", 4) + "WAVEfmt " +
         std::string("\x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 20) + "data" +
         std::string("\x08\0\0\0", 4) + std::string(8, '\0');
}

fs::path ToolFolder(const fs::path& work) {
  return work / "home" / "opt" / "Brambletide";
}

bool StageRootOwnedTools(const fs::path& work, const std::string& user, const fs::path& resources) {
  fs::create_directories(work / "run");
  fs::create_directories(work / "out");
  fs::create_directories(work / "artwork");
  LinkResources(work / "Resources", resources);
  const fs::path tools = ToolFolder(work);
  fs::create_directories(tools);
  if (System("chown -R " + user + " " + work.string() + " && chmod 700 " + work.string() + " " +
             (work / "run").string()) != 0)
    return false;
  for (const char* item : {"Carvelight", "Voidscout", "CarvelightKinds", "installation.conf"})
    if (System("cp -a " + (resources / item).string() + " " + tools.string()) != 0) return false;
  const std::string opt = (work / "home" / "opt").string();
  return System("chown -R root:root " + opt + " && chmod -R go-w " + opt) == 0;
}

}  // namespace sudotest
