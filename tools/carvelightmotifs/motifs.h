#pragma once
// The pattern tool's logic: the sample list it reads, and the identifiers it
// derives from the samples. No I/O of its own beyond reading sample files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace motifs {

// Limits that keep the tool bounded on any input.
inline constexpr std::size_t kMaxLine = 4096;          // longer input lines are dropped
inline constexpr std::size_t kMaxSamples = 1000;       // further "-f" lines are ignored
inline constexpr std::size_t kHead = 4096;             // bytes compared at the start
inline constexpr std::size_t kTail = 4096;             // bytes compared at the end
inline constexpr std::size_t kMaxIdentifier = 256;     // bytes per identifier
inline constexpr std::size_t kMaxStartIds = 64;        // start identifiers per format
inline constexpr std::size_t kMaxFileBytes = 2 << 20;  // what the learner's "max:2048" covers
inline constexpr std::size_t kEndCandidates = 8;       // end identifiers tried per run

// Reads the learner's input: lines ended by CR or LF, "-f <path>" per sample
// up to a line "//". Feed bytes as they come; Done() once "//" was read.
class SampleListReader {
 public:
  void Feed(std::string_view bytes);
  // The input ended: a last line without line end still counts.
  void Finish();
  bool Done() const { return done_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  void Line(std::string_view line);
  std::string line_;
  bool overlong_ = false;
  bool done_ = false;
  std::vector<std::string> paths_;
};

// What the tool knows of one sample.
struct Sample {
  std::uint64_t size = 0;
  std::string head;  // the first kHead bytes (fewer for a smaller file)
  std::string tail;  // the last kTail bytes (fewer for a smaller file)
};

struct Identifier {
  std::int64_t offset = 0;  // start: bytes from the file's start; end: the extra count
  std::string bytes;
};

struct Motif {
  std::vector<Identifier> starts;
  std::vector<Identifier> ends;  // at most one
};

// Reads a sample: a regular file, opened without blocking. nullopt when it
// cannot be read.
std::optional<Sample> ReadSample(const std::string& path);

// Reads up to `limit` bytes from the start of a file ("" when unreadable).
std::string ReadPrefix(const std::string& path, std::size_t limit);

// Derives the identifiers the samples share. `content(i)` gives up to
// kMaxFileBytes of sample i from its start, to check that an end identifier
// first occurs where each sample ends; `progress(p)` is told 0..100 as the
// checks go. Fewer than two samples give nothing.
Motif FindMotif(const std::vector<Sample>& samples,
                const std::function<std::string(std::size_t)>& content,
                const std::function<void(int)>& progress = {});

std::string Hex(std::string_view bytes);

// The output lines (without line end).
std::string ProgressLine(int percent);
std::string StartLine(std::size_t index, const Identifier& id);
std::string EndLine(std::size_t index, const Identifier& id);

}  // namespace motifs
