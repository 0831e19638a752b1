#pragma once
// The carving loop: walks a byte range of a source in chunks, checks format
// signatures at candidate positions and lets each kind's walker decide the
// file's length.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "carvelight/chunk_reader.h"
#include "carvelight/signature_index.h"

namespace carve {

struct ScanRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;          // exclusive, within the source
  std::uint64_t blockSize = 512;  // candidates at block starts from 0 and from `start`
  bool embedded = false;          // every byte, and inside found files too
};

class Engine {
 public:
  explicit Engine(const std::vector<const Kind*>& kinds) : index_(kinds) {}

  enum class Result { Done, Fatal, Stopped, Aborted };
  // Returns false to abandon the range.
  using OnFound = std::function<bool(const Kind& kind, std::uint64_t pos, std::uint64_t length)>;

  // *reached: bytes of the range covered so far (updated as it goes).
  Result Scan(ChunkReader& reader, const ScanRange& range, const OnFound& onFound,
              std::atomic<std::uint64_t>* reached, const std::atomic<bool>* stop);

 private:
  SignatureIndex index_;
  std::vector<const Kind*> matches_;
  std::vector<std::uint64_t> candidates_;
};

}  // namespace carve
