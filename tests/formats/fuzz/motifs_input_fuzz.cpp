// The pattern tool's input reader and pattern finder on arbitrary bytes: the
// reader gets the bytes in pieces, the finder samples cut from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "motifs.h"

// Feeds arbitrary bytes first to the sample list reader, then to the pattern finder, and traps
// when a result breaks a limit or an identifier does not match an input sample.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  motifs::SampleListReader reader;
  // The first byte picks a piece size from 1 to 97, so that lines are split at varying places: 100
  // gives 1 + 100 % 97 = 4. Empty input has no first byte to read.
  std::size_t step = size ? 1 + data[0] % 97 : 1;
  for (std::size_t at = 0; at < in.size(); at += step) reader.Feed(in.substr(at, step));
  reader.Finish();
  if (reader.Paths().size() > motifs::kMaxSamples) __builtin_trap();
  for (const auto& p : reader.Paths())
    if (p.size() > motifs::kMaxLine) __builtin_trap();

  // Samples: the input cut at 0xFF bytes.
  std::vector<std::string> files;
  std::string cur;
  for (char c : in) {
    if (static_cast<unsigned char>(c) == 0xFF) {
      files.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last piece is added even when empty, so empty input still gives one sample of size zero.
  files.push_back(cur);
  std::vector<motifs::Sample> samples;
  for (const auto& f : files) {
    motifs::Sample s;
    s.size = f.size();
    s.head = f.substr(0, std::min(f.size(), motifs::kHead));
    s.tail = f.substr(f.size() - std::min(f.size(), motifs::kTail));
    samples.push_back(s);
  }
  // The finder asks for a whole sample by index, so files and samples must stay in the same order.
  motifs::Motif m = motifs::FindMotif(samples, [&](std::size_t i) { return files[i]; });
  if (m.starts.size() > motifs::kMaxStartIds || m.ends.size() > 1) __builtin_trap();
  for (const auto& id : m.starts) {
    if (id.bytes.empty() || id.bytes.size() > motifs::kMaxIdentifier) __builtin_trap();
    for (const auto& f : files)
      if (f.compare(static_cast<std::size_t>(id.offset), id.bytes.size(), id.bytes) != 0)
        __builtin_trap();
  }
  for (const auto& id : m.ends)
    for (const auto& f : files)
      if (f.size() < id.bytes.size() + static_cast<std::size_t>(id.offset) ||
          f.compare(f.size() - id.bytes.size() - static_cast<std::size_t>(id.offset),
                    id.bytes.size(), id.bytes) != 0)
        __builtin_trap();
  return 0;
}
