/*
 * Reads a list of sample paths, loads the head and tail of each sample, and derives the byte
 * strings the samples share near their start and end. SampleListReader collects the paths from
 * input that may arrive in pieces. ReadSample supplies the heads and tails that FindMotif
 * compares; FindMotif then asks its content callback for whole files to test the end candidates.
 * At most one end identifier is returned, and when none holds the result has start identifiers
 * alone. The line functions turn results into comma-separated text.
 */
#include "motifs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace motifs {

// A line may be spread over several calls, so line_ and overlong_ carry over. CR and LF each end a
// line; the empty line that CRLF produces is ignored by Line.
void SampleListReader::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (done_) return;
    if (c == '\r' || c == '\n') {
      if (!overlong_) Line(line_);
      line_.clear();
      overlong_ = false;
    } else if (!overlong_) {
      if (line_.size() >= kMaxLine) {
        // The whole line is dropped, not cut, since a shortened path could name another file.
        // Skipping lasts until the next line end.
        overlong_ = true;
        line_.clear();
      } else {
        line_.push_back(c);
      }
    }
  }
}

void SampleListReader::Finish() {
  // A last line without a line end still counts, unless it was overlong.
  if (!done_ && !overlong_ && !line_.empty()) Line(line_);
  line_.clear();
  done_ = true;
}

void SampleListReader::Line(std::string_view line) {
  if (line == "//") {
    done_ = true;
    return;
  }
  // At least one byte must follow "-f ". Paths beyond kMaxSamples are ignored, and a NUL is
  // refused because open() would stop reading the path there.
  if (line.size() > 3 && line.substr(0, 3) == "-f " && paths_.size() < kMaxSamples &&
      line.find('\0') == std::string_view::npos)
    paths_.emplace_back(line.substr(3));
}

namespace {

int OpenRegular(const std::string& path, std::uint64_t* size) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the file type check then
  // refuses it. On success the caller must close the descriptor.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool ReadAt(int fd, std::uint64_t at, std::size_t want, std::string* out) {
  out->assign(want, '\0');
  std::size_t got = 0;
  while (got < want) {
    ssize_t r = ::pread(fd, out->data() + got, want - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    // End of file is not an error: out is cut to what was read and the result is true, so callers
    // have to compare lengths themselves.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out->resize(got);
  return true;
}

// Runs of positions where every text agrees, as [begin, end) pairs, for the
// first `length` bytes of each.
std::vector<std::pair<std::size_t, std::size_t>> CommonRuns(
    const std::vector<const std::string*>& texts, std::size_t length) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t begin = 0;
  bool in = false;
  // Going one step past the last byte closes a run that reaches the end. "abcd" and "abxd" with
  // length 4 give [0, 2) and [3, 4). Each text must hold at least length bytes.
  for (std::size_t i = 0; i <= length; ++i) {
    bool same = i < length;
    for (std::size_t t = 1; same && t < texts.size(); ++t) same = (*texts[t])[i] == (*texts[0])[i];
    if (same && !in) {
      begin = i;
      in = true;
    } else if (!same && in) {
      runs.emplace_back(begin, i);
      in = false;
    }
  }
  return runs;
}

}  // namespace

std::optional<Sample> ReadSample(const std::string& path) {
  std::uint64_t size = 0;
  int fd = OpenRegular(path, &size);
  if (fd < 0) return std::nullopt;
  Sample s;
  s.size = size;
  bool ok = ReadAt(fd, 0, static_cast<std::size_t>(std::min<std::uint64_t>(kHead, size)), &s.head);
  std::uint64_t tailLen = std::min<std::uint64_t>(kTail, size);
  // In a file shorter than kHead + kTail the tail overlaps the head.
  ok = ok && ReadAt(fd, size - tailLen, static_cast<std::size_t>(tailLen), &s.tail);
  ::close(fd);
  // A file that changed while it was read is no sound sample.
  if (!ok || s.head.size() != std::min<std::uint64_t>(kHead, size) || s.tail.size() != tailLen)
    return std::nullopt;
  return s;
}

// A failed open or read gives an empty string, the same as an empty file; FindMotif tells them
// apart by comparing with the recorded size.
std::string ReadPrefix(const std::string& path, std::size_t limit) {
  std::uint64_t size = 0;
  int fd = OpenRegular(path, &size);
  if (fd < 0) return {};
  std::string out;
  if (!ReadAt(fd, 0, static_cast<std::size_t>(std::min<std::uint64_t>(limit, size)), &out))
    out.clear();
  ::close(fd);
  return out;
}

Motif FindMotif(const std::vector<Sample>& samples,
                const std::function<std::string(std::size_t)>& content,
                const std::function<void(int)>& progress) {
  Motif motif;
  if (samples.size() < 2) return motif;
  std::uint64_t minSize = samples[0].size;
  for (const Sample& s : samples) minSize = std::min(minSize, s.size);
  if (minSize < 2) return motif;

  // End candidates: runs of bytes shared at the same distance from every
  // sample's end, nearest the end first.
  std::vector<const std::string*> tails;
  std::vector<std::string> reversed;
  reversed.reserve(samples.size());
  // Reversing the tails lines them up by distance from the end, so samples of different sizes can
  // be compared index by index.
  for (const Sample& s : samples) reversed.emplace_back(s.tail.rbegin(), s.tail.rend());
  for (const std::string& r : reversed) tails.push_back(&r);
  std::size_t tailLen = static_cast<std::size_t>(std::min<std::uint64_t>(kTail, minSize));
  auto endRuns = CommonRuns(tails, tailLen);  // in distances from the end
  std::vector<Identifier> endCandidates;
  for (auto [from, to] : endRuns) {
    if (endCandidates.size() >= kEndCandidates) break;
    if (to - from < 2) continue;
    // A longer run keeps the part nearest the end.
    std::size_t len = std::min(to - from, kMaxIdentifier);
    Identifier id;
    id.offset = static_cast<std::int64_t>(from);  // bytes after the identifier
    // Distances from..from+len, nearest the end first; turn into file order.
    std::string r = reversed[0].substr(from, len);
    // If the samples end in "XY" plus one differing byte, the run starts at distance 1 and reads
    // "YX"; reversed, it becomes "XY" with offset 1.
    id.bytes.assign(r.rbegin(), r.rend());
    endCandidates.push_back(std::move(id));
  }

  std::vector<const std::string*> heads;
  for (const Sample& s : samples) heads.push_back(&s.head);
  auto startIds = [&](std::uint64_t cap) {
    std::vector<Identifier> ids;
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>({kHead, minSize, cap}));
    for (auto [from, to] : CommonRuns(heads, len)) {
      // A lone shared byte past the start is more likely chance than format.
      if (to - from < 2 && from != 0) continue;
      // Long runs are split into pieces of at most kMaxIdentifier bytes, until kMaxStartIds is
      // reached.
      for (std::size_t at = from; at < to && ids.size() < kMaxStartIds; at += kMaxIdentifier)
        ids.push_back({static_cast<std::int64_t>(at),
                       samples[0].head.substr(at, std::min(kMaxIdentifier, to - at))});
    }
    return ids;
  };
  auto headerEnd = [](const std::vector<Identifier>& ids) {
    std::uint64_t end = 0;
    for (const auto& id : ids)
      end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(id.offset) + id.bytes.size());
    return end;
  };

  // Every candidate is checked against each sample's content (read once):
  // its first occurrence after the start identifiers must end where the
  // sample does.
  struct Trial {
    // Points into endCandidates, which must not change while trials exist.
    const Identifier* end;
    std::vector<Identifier> starts;
    std::uint64_t from;
    bool holds;
  };
  std::vector<Trial> trials;
  for (const Identifier& cand : endCandidates) {
    // Start identifiers stay clear of the end identifier in every sample.
    std::uint64_t cap = minSize - static_cast<std::uint64_t>(cand.offset) - cand.bytes.size();
    std::vector<Identifier> starts = startIds(cap);
    if (starts.empty()) continue;
    const std::uint64_t from = headerEnd(starts);
    trials.push_back({&cand, std::move(starts), from, true});
  }
  // Samples form the outer loop so that one read serves all trials and one file's content is held
  // at a time.
  for (std::size_t i = 0; i < samples.size() && !trials.empty(); ++i) {
    if (progress) progress(static_cast<int>(50 + 50 * i / samples.size()));
    bool any = false;
    for (const Trial& t : trials) any = any || t.holds;
    if (!any) break;
    std::string data;
    if (samples[i].size <= kMaxFileBytes) data = content(i);
    // A sample that is too large or whose size no longer matches fails each remaining trial,
    // leaving no end identifier.
    const bool whole = samples[i].size <= kMaxFileBytes && data.size() == samples[i].size;
    for (Trial& t : trials) {
      if (!t.holds) continue;
      std::size_t hit =
          whole ? data.find(t.end->bytes, static_cast<std::size_t>(t.from)) : std::string::npos;
      // For 100 bytes, offset 1 and a two-byte identifier, the first hit must be at 97, since 97 +
      // 2 + 1 = 100. An earlier occurrence rules the candidate out.
      t.holds = hit != std::string::npos &&
                hit + t.end->bytes.size() + static_cast<std::size_t>(t.end->offset) == data.size();
    }
  }
  // Trials keep the order of the candidates, so the one nearest the end wins.
  for (Trial& t : trials) {
    if (!t.holds) continue;
    motif.starts = std::move(t.starts);
    motif.ends.push_back(*t.end);
    if (progress) progress(100);
    return motif;
  }
  // Without an end identifier to stay clear of, the start identifiers may reach up to minSize.
  motif.starts = startIds(minSize);
  if (progress) progress(100);
  return motif;
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes of 0x80 and above.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string ProgressLine(int percent) {
  return "CarvelightMotifs,progress," + std::to_string(std::clamp(percent, 0, 100));
}

// Fields: kind, number of the identifier, offset or extra, length, bytes.
std::string StartLine(std::size_t index, const Identifier& id) {
  // Numbering starts at 1: "PK" at position 0 as the first identifier ends the line with
  // "1,0,2,504b".
  return "CarvelightMotifs,SOFIdentifier," + std::to_string(index + 1) + "," +
         std::to_string(id.offset) + "," + std::to_string(id.bytes.size()) + "," + Hex(id.bytes);
}

// Here the offset field counts the bytes that follow the identifier, not a position from the
// start.
std::string EndLine(std::size_t index, const Identifier& id) {
  return "CarvelightMotifs,EOFIdentifier," + std::to_string(index + 1) + "," +
         std::to_string(id.offset) + "," + std::to_string(id.bytes.size()) + "," + Hex(id.bytes);
}

}  // namespace motifs
