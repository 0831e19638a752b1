// libFuzzer target for the volume readers and the Blankspace table reader.
// Input byte 0 picks a template volume (or, from 0xF0, the table reader);
// the rest is a cut length and a list of byte overwrites into the template.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "VolumeMap.h"
#include "VolumeSource.h"
#include "blankspace/blankspace.h"
#include "support/HfsPlusImage.h"

namespace {

// Feeds changed volumes to MapVolume and raw text to the table reader, and aborts through Check
// when a result breaks a rule. LLVMFuzzerInitialize builds five template volumes once and keeps
// them in this vector. Each volume run of LLVMFuzzerTestOneInput then patches one template in
// place, maps it and restores it. The templates outlive the single runs, so a byte left changed
// would make a result depend on earlier inputs.
std::vector<std::vector<std::uint8_t>> g_templates;

// A file that cannot be opened gives an empty vector, which LLVMFuzzerTestOneInput later skips as
// a template.
std::vector<std::uint8_t> Slurp(const std::string& path) {
  std::vector<std::uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
      out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

// Aborting makes libFuzzer report a broken rule as a crash and keep the input that caused it.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

void FuzzTable(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::int64_t count = blankspace::TableCount(line);
  const auto entries = blankspace::TableEntries(line);
  // The count can be negative, since a field may carry a minus sign. No entries may be returned
  // then.
  Check(static_cast<std::int64_t>(entries.size()) <= (count < 0 ? 0 : count), "entries <= count");
  for (std::size_t i = 0; i < entries.size(); ++i)
    Check(entries[i] == blankspace::TableEntry(line, static_cast<std::int64_t>(i)), "entry");
  // The first index past the promised entries. The result is ignored, because only a bad memory
  // access or a crash matters here.
  blankspace::TableEntry(line, count);
  // Negative indexes too; -INT64_MIN does not exist.
  blankspace::TableEntry(line, count == std::numeric_limits<std::int64_t>::min() ? count : -count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* env = std::getenv("GLM_FUZZ_WORKDIR");
  // The process id keeps fuzzers that run side by side out of each other's folder.
  std::string dir = std::string(env ? env : "/tmp") + "/voidscout-fuzz-" + std::to_string(getpid());
  const std::string q = "'" + dir + "/";
  const std::string setup =
      "mkdir -p '" + dir + "' && cd '" + dir + "' && truncate -s 300K f12 && " +
      "mkfs.fat -F 12 f12 >/dev/null && truncate -s 34M f32 && mkfs.fat -F 32 -s 1 f32 " +
      ">/dev/null 2>&1 && truncate -s 800K hfs && HOME='" + dir + "' hformat hfs >/dev/null";
  if (std::system(setup.c_str()) != 0) std::fprintf(stderr, "template setup failed\n");
  // The order of the templates decides which one a first byte picks: 0 is f12, 1 is f32, 2 is hfs,
  // 3 is plus and 4 is wrapped. Changing it gives saved inputs another meaning.
  for (const char* name : {"f12", "f32", "hfs"}) g_templates.push_back(Slurp(dir + "/" + name));
  vstest::HfsPlusLayout plus;
  plus.blockSize = 512;
  plus.totalBlocks = 30000;
  plus.headerPieces = 3;
  plus.overflowRecords = {1, 1};
  vstest::WriteHfsPlus(dir + "/plus", 0, plus);
  g_templates.push_back(Slurp(dir + "/plus"));
  vstest::HfsPlusLayout inner;
  inner.totalBlocks = 600;
  vstest::HfsPlusVolume innerOut;
  vstest::WriteHfsWrapper(dir + "/wrapped", 12, 2048, 2, inner, &innerOut);
  g_templates.push_back(Slurp(dir + "/wrapped"));
  // The templates are in memory by now, so the files are no longer needed.
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The choice of template and the cut take three bytes; the overwrites after them are optional.
  if (size < 3) return 0;
  if (data[0] >= 0xF0) {
    FuzzTable(data + 1, size - 1);
    return 0;
  }
  // Overwrites go into the template in place and are undone afterwards.
  std::vector<std::uint8_t>& volume = g_templates[data[0] % g_templates.size()];
  if (volume.empty()) return 0;
  // A cut: 0 keeps the whole template.
  std::size_t length = volume.size();
  // The cut moves in steps of 64 bytes: bytes 1 and 0 give 256 * 64 = 16384. The largest is 65535
  // * 64 = 4194240, so a longer template is cut below 4 MiB or kept whole.
  const std::size_t cut = (std::size_t{data[1]} << 8 | data[2]) * 64;
  if (cut != 0 && cut < length) length = cut;
  // Overwrites: 3 bytes of offset (into the first 16 MiB), 1 byte of value.
  std::vector<std::pair<std::size_t, std::uint8_t>> saved;
  // Fewer than four bytes left at the end do not form an overwrite and are ignored.
  for (std::size_t i = 3; i + 4 <= size; i += 4) {
    const std::size_t at =
        (std::size_t{data[i]} << 16 | std::size_t{data[i + 1]} << 8 | data[i + 2]);
    // The source ends at length, so a change beyond it could not be seen.
    if (at >= length) continue;
    saved.push_back({at, volume[at]});
    volume[at] = data[i + 3];
  }
  // The destructor restores the template on both returns below. It goes backwards because an
  // offset can be written twice: if 5 became 7 and then 9, the saved values are 5 and 7, and only
  // the reverse order ends with 5.
  struct Undo {
    std::vector<std::uint8_t>& v;
    std::vector<std::pair<std::size_t, std::uint8_t>>& s;
    ~Undo() {
      for (auto it = s.rbegin(); it != s.rend(); ++it) v[it->first] = it->second;
    }
  } undo{volume, saved};
  voidscout::MemoryVolumeSource source(std::span(volume.data(), length));
  voidscout::VolumeMap map;
  std::string error;
  if (!voidscout::MapVolume(source, &map, &error)) {
    Check(!error.empty(), "a refusal has a reason");
    return 0;
  }
  Check(map.blockSize >= 512, "block size");
  // Starting at -1 allows a first extent at sector 0. The strict comparison also rejects extents
  // that touch: after one that ends at 10, the next must start at 11 or later.
  std::int64_t end = -1;
  for (const auto& e : map.extents) {
    Check(e.length > 0, "extent length");
    Check(e.start > end, "extents ascending and merged");
    end = e.start + e.length;
    Check(static_cast<std::uint64_t>(end) <= length / 512, "extent within the source");
  }
  return 0;
}
