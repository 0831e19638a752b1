// Plain text, CSV and log files.
#include "carvelight/kinds/walk_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "carvelight/kinds/walk_view.h"
#include "carvelight/kinds/walkers.h"

namespace carve::walk {
namespace {

bool Digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A line starting with a time stamp: "2026-12-27 ..." / "2026-12-27T...",
// or "Dec 27 01:02:03".
bool Stamped(std::string_view l) {
  if (Digits(l, 0, 4) && l.size() > 10 && l[4] == '-' && Digits(l, 5, 2) && l[7] == '-' &&
      Digits(l, 8, 2) && (l[10] == ' ' || l[10] == 'T'))
    return true;
  return l.size() > 15 && std::isupper(static_cast<unsigned char>(l[0])) &&
         std::islower(static_cast<unsigned char>(l[1])) &&
         std::islower(static_cast<unsigned char>(l[2])) && l[3] == ' ' &&
         (l[4] == ' ' || std::isdigit(static_cast<unsigned char>(l[4]))) &&
         std::isdigit(static_cast<unsigned char>(l[5])) && l[6] == ' ' && Digits(l, 7, 2) &&
         l[9] == ':' && Digits(l, 10, 2) && l[12] == ':' && Digits(l, 13, 2);
}

// The kind the first lines tell: CSV when at least three lines hold the same
// number (one or more) of one separator; a log when most lines start with
// a time stamp; plain text otherwise.
const Kind* Tell(const Kind& kind, std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty() && lines.size() < 12) {
    const std::size_t nl = head.find('\n');
    if (nl == std::string_view::npos) break;  // the last line may be cut
    std::string_view l = head.substr(0, nl);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    head.remove_prefix(nl + 1);
  }
  if (lines.size() >= 3) {
    for (char sep : {',', ';', '\t'}) {
      const auto n = std::count(lines[0].begin(), lines[0].end(), sep);
      bool same = n > 0;
      for (std::string_view l : lines) same = same && std::count(l.begin(), l.end(), sep) == n;
      if (same) return Refined(kind, "CSV");
    }
    const auto stamped = std::count_if(lines.begin(), lines.end(), Stamped);
    if (stamped * 4 >= static_cast<long>(lines.size()) * 3) return Refined(kind, "LOG");
  }
  return Refined(kind, "TXT");
}

// Written text rather than printable bytes by chance (picture rows, sound):
// blanks and line ends make at least 3% of it, and letters, digits, blanks
// and common punctuation at least 90%.
bool Written(std::string_view t) {
  std::size_t blank = 0, common = 0;
  for (unsigned char c : t) {
    const bool b = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    blank += b;
    common +=
        b || std::isalnum(c) || c >= 0x80 ||
        std::string_view(",.;:-_'\"()/!?").find(static_cast<char>(c)) != std::string_view::npos;
  }
  return blank * 100 >= t.size() * 3 && common * 100 >= t.size() * 90;
}

}  // namespace

// Text: from the start up to the first byte that is not text (the rest of
// the last block is slack). The end is never confirmed: a file found inside
// it ends it there.
Found WalkText(Reader& src, std::uint64_t pos, const Kind& kind) {
  View v(src, pos, kind.maxLength);
  std::uint64_t off = 0;
  std::string head;
  while (off < v.limit()) {
    std::size_t avail = 0;
    const unsigned char* p = v.span(off, 1, &avail);
    if (!p) break;
    avail = static_cast<std::size_t>(std::min<std::uint64_t>(avail, v.limit() - off));
    std::size_t i = 0;
    bool cut = false;  // a sequence runs past what is held
    while (i < avail) {
      if (p[i] < 0x80 && TextByte(p[i])) {
        ++i;
        continue;
      }
      const std::size_t n = TextSequence(p + i, avail - i);
      if (n == 0) break;
      if (n > avail - i) {
        cut = true;
        break;
      }
      i += n;
    }
    if (head.size() < 4096)
      head.append(reinterpret_cast<const char*>(p), std::min<std::size_t>(i, 4096 - head.size()));
    off += i;
    if (!cut) {
      if (i < avail) break;
      continue;
    }
    // Look at the cut sequence again from its first byte, as far as the
    // source goes (it may be shorter than four bytes there).
    std::size_t n = 0;
    const unsigned char* q = nullptr;
    for (std::size_t want = 4; want >= 2 && n == 0; --want) {
      q = off + want <= v.limit() ? v.at(off, want) : nullptr;
      if (q) n = TextSequence(q, want);
      if (n > want) n = 0;
    }
    if (n == 0) break;
    if (head.size() < 4096)
      head.append(reinterpret_cast<const char*>(q), std::min<std::size_t>(n, 4096 - head.size()));
    off += n;
  }
  if (off < kMinText || !Written(std::string_view(head).substr(0, 1024))) return {};
  return Len(off, Tell(kind, head));
}

}  // namespace carve::walk
