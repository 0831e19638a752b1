/*
 * Turns the walker name given in a format definition into the function that measures such a file,
 * by looking it up in a fixed table.
 */
#include <string_view>

#include "carvelight/kinds/kind.h"
#include "carvelight/kinds/walkers.h"

namespace carve {

Walker FindWalker(std::string_view name) {
  struct Entry {
    std::string_view name;
    Walker walker;
  };
  // A walker can be reached by name only through a row here; declaring it in walkers.h is not
  // enough.
  static constexpr Entry kWalkers[] = {
      {"jpeg", walk::WalkJpeg},       {"png", walk::WalkPng},       {"gif", walk::WalkGif},
      {"bmp", walk::WalkBmp},         {"ico", walk::WalkIco},       {"psd", walk::WalkPsd},
      {"tiff", walk::WalkTiff},       {"riff", walk::WalkRiff},     {"iff", walk::WalkIff},
      {"isobmff", walk::WalkIsoBmff}, {"ebml", walk::WalkEbml},     {"asf", walk::WalkAsf},
      {"flv", walk::WalkFlv},         {"mpegps", walk::WalkMpegPs}, {"mpegts", walk::WalkMpegTs},
      {"ogg", walk::WalkOgg},         {"mp3", walk::WalkMp3},       {"adts", walk::WalkAdts},
      {"flac", walk::WalkFlac},       {"midi", walk::WalkMidi},     {"pdf", walk::WalkPdf},
      {"rtf", walk::WalkRtf},         {"xml", walk::WalkXml},       {"html", walk::WalkHtml},
      {"ole2", walk::WalkOle2},       {"zip", walk::WalkZip},       {"rar", walk::WalkRar},
      {"7z", walk::Walk7z},           {"gzip", walk::WalkGzip},     {"bzip2", walk::WalkBzip2},
      {"xz", walk::WalkXz},           {"tar", walk::WalkTar},       {"sqlite", walk::WalkSqlite},
      {"elf", walk::WalkElf},         {"macho", walk::WalkMachO},   {"dmg", walk::WalkDmg},
      {"text", walk::WalkText},
  };
  // The names are compared exactly, case included: "zip" is found, "ZIP" is not.
  for (const Entry& e : kWalkers)
    if (e.name == name) return e.walker;
  // Null leaves the kind without a walker, and Session::ActiveKinds() then keeps that kind out of
  // the scan.
  return nullptr;
}

}  // namespace carve
