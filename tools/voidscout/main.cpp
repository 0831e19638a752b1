// Voidscout <source> [<block size>]: prints the block map of the FAT, HFS or
// HFS Plus volume on source. The block size argument is accepted and ignored:
// the table is always in 512-byte sectors. Never reads its input, which
// belongs to the command that runs after it.

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "LineOutput.h"
#include "MountFlush.h"
#include "StopFlag.h"
#include "VolumeMap.h"
#include "VolumeSource.h"
#include "blankspace/blankspace.h"
#include "devicemap/open_source.h"

namespace {

void OnStopSignal(int signal) {
  voidscout::RequestStop(signal);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked write returns and sees the stop
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int StopStatus() {
  return 128 + voidscout::StopSignal();
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  voidscout::LineOutput out(STDOUT_FILENO);
  if (argc < 2 || argc > 3 || argv[1][0] == '\0') {
    out.writeLine(voidscout::DiagnosticLine("usage: Voidscout <source> [<block size>]"));
    return 2;
  }
  const std::string source = argv[1];

  std::string error;
  auto opened = devmap::OpenSource(source, &error);
  if (!opened) {
    out.writeLine(voidscout::DiagnosticLine("cannot open " + error));
    return 1;
  }
  voidscout::FlushMountedFileSystems(opened->fd.get());

  voidscout::FdVolumeSource volume(opened->fd.get(), opened->offset, opened->length);
  voidscout::VolumeMap map;
  if (!voidscout::MapVolume(volume, &map, &error)) {
    if (voidscout::StopRequested()) return StopStatus();
    out.writeLine(voidscout::DiagnosticLine(source + ": " + error));
    return 1;
  }

  const auto line = [](std::string_view marker, std::uint64_t value) {
    return std::string(marker) + std::to_string(value);
  };
  const bool written = out.writeLine(line(blankspace::kBlockSizeMarker, map.blockSize)) &&
                       out.writeLine(line(blankspace::kTotalBlocksMarker, map.totalBlocks)) &&
                       out.writeLine(line(blankspace::kEmbeddedStartMarker, map.embeddedStart)) &&
                       out.writeTable(map.extents) &&
                       out.writeLine(std::string(blankspace::kCompletedMarker));
  if (!written) return voidscout::StopRequested() ? StopStatus() : 3;
  return 0;
}
