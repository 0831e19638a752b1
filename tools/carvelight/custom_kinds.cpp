/*
 * Turns deciphered text into kinds the scan can look for, and follows each match to find its
 * length. LoadCustomKinds reads and deciphers the file, then ParseCustomKinds cuts it into
 * entries, ParseEntry fills a Kind and a CustomPattern from each, and CustomKindSet::Add stores
 * the pair. A walker is handed only the Kind, so a global registry under a mutex maps the Kind's
 * address to its pattern. CustomWalker looks the pattern up there, which works only between Add
 * and the destruction of the set.
 */
#include "carvelight/custom_kinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "carvetell/no_case.h"
#include "cipher/aes.h"

namespace carve {
namespace {

constexpr std::string_view kSeparator = "filetype:\rname:";
constexpr std::size_t kMaxIdBytes = 256;
constexpr std::size_t kMaxIds = 64;
// Bounds idfrom and idto, and idextra in both directions, so adding offsets and lengths later
// cannot overflow and a start offset fits the 32 bits of a Signature.
constexpr std::int64_t kMaxOffset = 1 << 20;
constexpr std::uint64_t kDefaultMaxKiB = 2048;
constexpr std::uint64_t kMaxKiB = 4ull << 20;  // 4 GiB

// Guards the registry map only, not the vectors of a CustomKindSet. Registry() returns a bare
// reference, so callers must hold this lock while they use it.
std::mutex registryMu;
std::map<const Kind*, const CustomPattern*>& Registry() {
  static std::map<const Kind*, const CustomPattern*> r;
  return r;
}

using carvetell::EqualNoCase;

// Decimal digits with an optional leading minus; a plus sign, blanks or a lone "-" fail. *out is
// written only on success.
bool ParseInt(std::string_view text, std::int64_t* out) {
  bool neg = !text.empty() && text[0] == '-';
  if (neg) text.remove_prefix(1);
  // At most 12 digits keeps v below 10^12, so the loop cannot overflow 64 bits.
  if (text.empty() || text.size() > 12) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = neg ? -v : v;
  return true;
}

// Identifier text: hex digit pairs, case ignored; blanks between pairs allowed.
bool ParseHex(std::string_view text, std::string* out) {
  std::string bytes;
  // The high digit waiting for its partner, or -1 between pairs. "4a 4B" gives the two bytes 0x4A
  // 0x4B, while "4 a" fails at the blank and "4a4" fails after the loop.
  int half = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (half >= 0) return false;
      continue;
    }
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return false;
    if (half < 0) {
      half = v;
    } else {
      bytes.push_back(static_cast<char>(half << 4 | v));
      half = -1;
    }
  }
  if (half >= 0 || bytes.empty() || bytes.size() > kMaxIdBytes) return false;
  *out = std::move(bytes);
  return true;
}

// The caller must have checked the prefix with StartsWith: substr throws when the line is shorter
// than the prefix.
std::string_view After(std::string_view line, std::string_view prefix) {
  return line.substr(prefix.size());
}

bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Replaces control bytes, blanks, non-ASCII bytes, commas and slashes one for one with '_', so
// "a/b" becomes "a_b" and the length stays the same.
std::string CleanExt(std::string_view ext) {
  std::string r;
  for (char c : ext) {
    // Where char is signed, bytes from 128 up would be negative; as unsigned they fall under b >=
    // 127.
    unsigned char b = static_cast<unsigned char>(c);
    r.push_back(b <= 32 || b >= 127 || c == ',' || c == '/' ? '_' : c);
  }
  return r;
}

struct Entry {
  std::string name;
  std::string body;  // NUL bytes dropped, empty lines dropped
};

// Cuts a body into lines at CR; "type:" and "creator:" carry 4 raw bytes
// that may themselves hold a CR.
std::vector<std::string_view> BodyLines(std::string_view body) {
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < body.size()) {
    std::string_view rest = body.substr(i);
    for (std::string_view raw : {std::string_view("type:"), std::string_view("creator:")}) {
      // The raw form is taken only if a CR stands right after the 4 bytes: "type:" needs it at
      // index 9, the line is the first 9 bytes and the scan moves on by 10. Otherwise the line is
      // cut at its first CR like the others.
      if (StartsWith(rest, raw) && rest.size() >= raw.size() + 5 && rest[raw.size() + 4] == '\r') {
        lines.push_back(rest.substr(0, raw.size() + 4));
        i += raw.size() + 5;
        goto next;
      }
    }
    {
      std::size_t cr = rest.find('\r');
      std::string_view line = rest.substr(0, cr);
      if (!line.empty()) lines.push_back(line);
      i += cr == std::string_view::npos ? rest.size() : cr + 1;
    }
  next:;
  }
  return lines;
}

// NULs go first, so that CR NUL CR also shrinks to one CR. Bodies differing only in these bytes
// therefore compare equal when ParseCustomKinds looks for duplicates.
std::string Normalised(std::string_view body) {
  std::string r;
  for (char c : body)
    if (c != '\0') r.push_back(c);
  std::string out;
  for (char c : r)
    if (!(c == '\r' && !out.empty() && out.back() == '\r')) out.push_back(c);
  return out;
}

// Lines may come in any order, and a repeated "ext:" or "max:" overrides the earlier one, while
// identifiers add up. On failure kind and pattern may be half filled, so the caller must discard
// them.
bool ParseEntry(const Entry& e, Kind* kind, CustomPattern* pattern, std::string* error) {
  std::uint64_t maxKiB = kDefaultMaxKiB;
  std::vector<std::string_view> lines = BodyLines(e.body);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (StartsWith(line, "type:") || StartsWith(line, "creator:") || StartsWith(line, "app:")) {
      continue;
    } else if (StartsWith(line, "ext:")) {
      std::string_view ext = After(line, "ext:");
      if (ext.size() > 32) return *error = "extension too long", false;
      kind->ext = CleanExt(ext);
    } else if (StartsWith(line, "max:")) {
      std::int64_t v = 0;
      if (!ParseInt(TrimBlanks(After(line, "max:")), &v) || v < 0 ||
          static_cast<std::uint64_t>(v) > kMaxKiB)
        return *error = "bad max value", false;
      // A max of 0 means the default. The value is in KiB: "max:100" ends as a maxLength of 102400
      // bytes.
      maxKiB = v ? static_cast<std::uint64_t>(v) : kDefaultMaxKiB;
    } else if (StartsWith(line, "idtype:")) {
      std::string_view rest = TrimBlanks(After(line, "idtype:"));
      if (!StartsWith(rest, "idfrom:")) return *error = "bad idtype line", false;
      rest = After(rest, "idfrom:");
      // The offset runs up to the first space and the rest must be the identifier:
      // "idtype:idfrom:4 id:66 74" gives at = 4 and two bytes.
      std::size_t blank = rest.find(' ');
      if (blank == std::string_view::npos) return *error = "bad idtype line", false;
      CustomIdentifier id;
      std::string_view tail = TrimBlanks(rest.substr(blank));
      if (!ParseInt(rest.substr(0, blank), &id.at) || id.at < 0 || id.at > kMaxOffset ||
          !StartsWith(tail, "id:") || !ParseHex(After(tail, "id:"), &id.bytes))
        return *error = "bad start identifier", false;
      if (pattern->starts.size() >= kMaxIds) return *error = "too many identifiers", false;
      pattern->starts.push_back(std::move(id));
    } else if (StartsWith(line, "idlast:")) {
      std::string_view rest = TrimBlanks(After(line, "idlast:"));
      CustomIdentifier id;
      if (!StartsWith(rest, "idextra:") ||
          !ParseInt(TrimBlanks(After(rest, "idextra:")), &id.extra) || id.extra < -kMaxOffset ||
          id.extra > kMaxOffset)
        return *error = "bad idlast line", false;
      // An end identifier spans three lines, "idlast:", "idto:" and "id:", which must follow each
      // other in this order.
      if (i + 2 >= lines.size()) return *error = "end identifier incomplete", false;
      std::string_view to = TrimBlanks(lines[i + 1]);
      std::string_view text = TrimBlanks(lines[i + 2]);
      if (!StartsWith(to, "idto:") || !ParseInt(TrimBlanks(After(to, "idto:")), &id.at) ||
          id.at < -1 || id.at > kMaxOffset || !StartsWith(text, "id:") ||
          !ParseHex(After(text, "id:"), &id.bytes))
        return *error = "bad end identifier", false;
      if (pattern->ends.size() >= kMaxIds) return *error = "too many identifiers", false;
      pattern->ends.push_back(std::move(id));
      // Steps over the "idto:" and "id:" lines just used; the loop's own ++i passes "idlast:".
      i += 2;
    }
    // Other lines are not ours to read.
  }
  kind->maxLength = maxKiB * 1024;
  return true;
}

}  // namespace

// Takes the addresses out before the kinds are freed, so a later Kind allocated at the same
// address cannot find a dangling pattern.
CustomKindSet::~CustomKindSet() {
  std::lock_guard<std::mutex> lock(registryMu);
  for (auto& k : kinds_) Registry().erase(k.get());
}

void CustomKindSet::Add(Kind kind, CustomPattern pattern) {
  // Held by pointer, so the address used as registry key stays the same when the vector grows.
  kinds_.push_back(std::make_unique<Kind>(std::move(kind)));
  patterns_.push_back(std::make_unique<CustomPattern>(std::move(pattern)));
  std::lock_guard<std::mutex> lock(registryMu);
  Registry()[kinds_.back().get()] = patterns_.back().get();
}

bool ParseCustomKinds(std::string_view plain, CustomKindSet* out, std::string* error) {
  if (plain.size() > kMaxCustomFile) return *error = "custom formats file too large", false;
  std::vector<Entry> entries;
  // Text before the first separator is ignored; without a separator there are no entries, and the
  // parse succeeds with nothing added.
  std::size_t at = plain.find(kSeparator);
  while (at != std::string_view::npos) {
    std::size_t from = at + kSeparator.size();
    std::size_t nextAt = plain.find(kSeparator, from);
    std::string_view text = plain.substr(
        from, nextAt == std::string_view::npos ? std::string_view::npos : nextAt - from);
    Entry e;
    std::size_t cr = text.find('\r');
    std::string name;
    for (char c : text.substr(0, cr))
      if (c != '\0') name.push_back(c);
    // Without a CR the whole text counts as body and the name stays empty, which later becomes
    // "Unknown".
    if (cr == std::string_view::npos) {
      e.body = Normalised(text);
      name.clear();
    } else {
      e.name = name;
      e.body = Normalised(text.substr(cr + 1));
    }
    // A later entry with an equal body replaces the earlier one.
    std::erase_if(entries, [&](const Entry& old) { return EqualNoCase(old.body, e.body); });
    // The replacing entry goes to the end of the list, not to the old one's place. Replaced
    // entries are gone by now, so they do not count towards the limit.
    entries.push_back(std::move(e));
    if (entries.size() > kMaxCustomEntries) return *error = "too many custom formats", false;
    at = nextAt;
  }
  // Kinds are collected here and added only once every entry has parsed, so one bad entry leaves
  // *out untouched.
  std::vector<std::pair<Kind, CustomPattern>> parsed;
  for (const Entry& e : entries) {
    Kind kind;
    CustomPattern pattern;
    std::string why;
    if (!ParseEntry(e, &kind, &pattern, &why)) {
      *error = "custom format \"" + carvetell::CustomFormatName(e.name) + "\": " + why;
      return false;
    }
    if (pattern.starts.empty()) continue;  // nothing to recognise a start by
    kind.name = e.name.empty() ? "Unknown" : carvetell::CustomFormatName(e.name);
    if (kind.ext.empty()) kind.ext = "none";
    kind.category = Category::Other;
    kind.walkerName = "custom";
    kind.walker = &CustomWalker;
    // The longest start identifier becomes the only signature, as it gives the fewest chance
    // matches; the first wins a tie. CustomWalker checks all of them again at their own offsets.
    const CustomIdentifier* best = &pattern.starts[0];
    for (const auto& id : pattern.starts)
      if (id.bytes.size() > best->bytes.size()) best = &id;
    kind.signatures.push_back(Signature{static_cast<std::uint32_t>(best->at), best->bytes});
    parsed.emplace_back(std::move(kind), std::move(pattern));
  }
  for (auto& [kind, pattern] : parsed) out->Add(std::move(kind), std::move(pattern));
  return true;
}

bool LoadCustomKinds(const std::string& path, std::string_view key, CustomKindSet* out,
                     std::string* error) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a symbolic link as
  // the last path component. The type is then checked on the open descriptor, so it is that of the
  // file actually read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return *error = path + ": " + std::strerror(errno), false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return *error = path + ": not a regular file", false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxCustomFile) {
    ::close(fd);
    return *error = path + ": too large", false;
  }
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // read may deliver less than asked, so it is repeated until the size from fstat is reached; a
  // file that has shrunk since ends the loop early, and the resize drops the unfilled tail.
  while (got < data.size()) {
    ssize_t r = ::read(fd, data.data() + got, data.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  data.resize(got);
  if (data.empty()) return true;  // no custom formats
  std::string plain = cipher::AESDecode(data, key);
  if (plain.empty()) return *error = path + ": cannot be deciphered", false;
  return ParseCustomKinds(plain, out, error);
}

Found CustomWalker(Reader& src, std::uint64_t pos, const Kind& kind) {
  const CustomPattern* pattern = nullptr;
  {
    // The lock covers the lookup only; the pattern is then read without it, as scans run on
    // several threads.
    std::lock_guard<std::mutex> lock(registryMu);
    auto it = Registry().find(&kind);
    if (it != Registry().end()) pattern = it->second;
  }
  if (!pattern || pos >= src.size()) return {};
  const std::uint64_t limit = std::min<std::uint64_t>(kind.maxLength, src.size() - pos);
  std::string buf;
  std::uint64_t headerEnd = 0;
  // Every start identifier must match, each at its own offset from pos. headerEnd becomes the
  // furthest end among them, where the search for an end identifier begins.
  for (const auto& id : pattern->starts) {
    buf.resize(id.bytes.size());
    if (src.read(pos + id.at, buf.data(), buf.size()) != buf.size() || buf != id.bytes) return {};
    headerEnd = std::max<std::uint64_t>(headerEnd, id.at + id.bytes.size());
  }
  // With no end identifiers the file is given the full maximum length, clipped to the end of the
  // source.
  if (pattern->ends.empty()) return {limit};
  std::uint64_t best = 0;
  for (const auto& id : pattern->ends) {
    std::uint64_t end = 0;
    // A fixed offset is tested at that one place; only -1 leads to the search below.
    if (id.at >= 0) {
      buf.resize(id.bytes.size());
      if (src.read(pos + id.at, buf.data(), buf.size()) == buf.size() && buf == id.bytes)
        end = id.at + id.bytes.size();
    } else {
      // First occurrence after the start identifiers, within the maximum.
      const std::size_t step = 64 * 1024;
      std::uint64_t from = headerEnd;
      // An end already found narrows the search, as the smallest end wins.
      std::uint64_t stop = best ? std::min(best, limit) : limit;
      std::string window;
      while (from < stop && !end) {
        // Windows overlap by one byte less than the identifier, so one lying across a boundary is
        // still found. With 4 bytes, a window holds 65539 bytes and the next starts 65536 further
        // on.
        std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(step + id.bytes.size() - 1, stop - from));
        window.resize(want);
        std::size_t got = src.read(pos + from, window.data(), want);
        window.resize(got);
        std::size_t hit = window.find(id.bytes);
        if (hit != std::string::npos) end = from + hit + id.bytes.size();
        // A short read means unreadable bytes or the end of the source, and fewer bytes than the
        // identifier cannot hold it; going on could also stop from advancing.
        if (got < want || got < id.bytes.size()) break;
        from += got - (id.bytes.size() - 1);
      }
    }
    if (!end) continue;
    // Signed, because extra may be negative: an end of 100 with an extra of -120 gives -20 and is
    // passed over instead of wrapping to a huge length.
    std::int64_t withExtra = static_cast<std::int64_t>(end) + id.extra;
    if (withExtra <= 0) continue;
    end = std::min<std::uint64_t>(static_cast<std::uint64_t>(withExtra), limit);
    if (!best || end < best) best = end;
  }
  // If end identifiers exist but none was found, best is 0, and the engine passes over a length of
  // 0. Otherwise the end counts as confirmed.
  return {best, nullptr, 0, best != 0};
}

}  // namespace carve
