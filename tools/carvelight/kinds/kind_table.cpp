// The CarvelightKinds definitions table and the kind look-ups.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "carvelight/kinds/kind.h"
#include "carvetell/no_case.h"

namespace carve {
namespace {

constexpr std::size_t kMaxFile = 1u << 20;
constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxKinds = 1000;
constexpr std::size_t kMaxSignatures = 16;
constexpr std::size_t kMaxSignatureBytes = 64;
constexpr std::uint32_t kMaxSignatureOffset = 65535;
// The largest length a kind may declare, 1 PiB, suffix included.
constexpr std::uint64_t kMaxMaxLength = std::uint64_t{1} << 50;
constexpr std::size_t kMaxErrors = 20;
constexpr const char* kTableName = "Kinds.txt";
constexpr std::string_view kHeader = "CarvelightKinds 1";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

using carvetell::EqualNoCase;

// Decimal digits only, no sign or blanks. v is held to `limit` after each digit, so with the
// limits used here the next multiplication cannot overflow.
bool ParseNumber(std::string_view s, std::uint64_t limit, std::uint64_t* out) {
  if (s.empty() || s.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > limit) return false;
  }
  *out = v;
  return true;
}

// A number with an optional K, M, G or T in either case, in powers of 1024. Dividing the limit by
// the multiplier avoids overflow: for T it leaves 1024, so "1024T" passes and "1025T" fails. Zero
// is refused, and so is a suffix alone.
bool ParseSize(std::string_view s, std::uint64_t* out) {
  std::uint64_t mul = 1;
  if (!s.empty()) {
    switch (std::toupper(static_cast<unsigned char>(s.back()))) {
      case 'K':
        mul = 1ull << 10;
        break;
      case 'M':
        mul = 1ull << 20;
        break;
      case 'G':
        mul = 1ull << 30;
        break;
      case 'T':
        mul = 1ull << 40;
        break;
      default:
        break;
    }
    if (mul != 1) s.remove_suffix(1);
  }
  std::uint64_t v = 0;
  if (!ParseNumber(s, kMaxMaxLength, &v) || v == 0 || v > kMaxMaxLength / mul) return false;
  *out = v * mul;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads blank-separated "offset:hex" items: "257:7573" gives offset 257 and the bytes 0x75 0x73. A
// lone "-" succeeds and adds nothing, while an empty field is an error, so that leaving signatures
// out has to be deliberate.
bool ParseSignatures(std::string_view s, std::vector<Signature>* out, std::string* why) {
  if (s == "-") return true;
  while (!s.empty()) {
    std::size_t end = s.find_first_of(" \t");
    std::string_view tok = s.substr(0, end);
    // Trimming the remainder lets several blanks separate two items without producing an empty
    // one.
    s = end == std::string_view::npos ? std::string_view{} : Trim(s.substr(end));
    std::size_t colon = tok.find(':');
    std::uint64_t offset = 0;
    if (colon == std::string_view::npos ||
        !ParseNumber(tok.substr(0, colon), kMaxSignatureOffset, &offset))
      return *why = "bad signature offset", false;
    std::string_view hex = tok.substr(colon + 1);
    // Two digits make a byte, so an odd count is refused, as are more than 128 digits.
    if (hex.empty() || hex.size() % 2 || hex.size() / 2 > kMaxSignatureBytes)
      return *why = "bad signature bytes", false;
    Signature sig;
    sig.offset = static_cast<std::uint32_t>(offset);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return *why = "bad signature bytes", false;
      sig.bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    if (out->size() >= kMaxSignatures) return *why = "too many signatures", false;
    out->push_back(std::move(sig));
  }
  if (out->empty()) return *why = "no signatures (write - for none)", false;
  return true;
}

// Printable ASCII of at most 63 characters, without the separators that header and table reserve.
bool ValidName(std::string_view s) {
  if (s.empty() || s.size() > 63 || s.front() == ' ' || s.back() == ' ') return false;
  for (unsigned char c : s)
    if (c < 32 || c > 126 || c == ',' || c == '/' || c == '|') return false;
  return true;
}

bool ValidExt(std::string_view s) {
  if (s.empty() || s.size() > 15) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c)) return false;
  return true;
}

// One table line into a kind; false with *why when it is damaged.
bool ParseLine(std::string_view line, Kind* k, std::string* why) {
  std::string_view f[6];
  std::size_t n = 0;
  while (true) {
    std::size_t bar = line.find('|');
    // Tested before storing, so a seventh field never writes past f.
    if (n == 6) return *why = "more than six fields", false;
    f[n++] = Trim(line.substr(0, bar));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  if (n != 6) return *why = "fewer than six fields", false;
  if (!ValidName(f[0])) return *why = "bad name", false;
  if (!ValidExt(f[1])) return *why = "bad extension", false;
  if (f[2].size() != 1 || f[2][0] < '1' || f[2][0] > '5') return *why = "bad category", false;
  // The assignments copy the text; the views in f point into the caller's buffer, which does not
  // outlive loading.
  k->name = f[0];
  k->ext = f[1];
  k->category = static_cast<Category>(f[2][0] - '0');
  k->walkerName = f[3];
  k->walker = FindWalker(f[3]);
  if (!k->walker) return *why = "unknown walker", false;
  // Both flags follow from the walker's name, not from a field of the table, so a new walker with
  // such behaviour must be added here.
  k->partsRepeatSignature = k->walkerName == "zip" || k->walkerName == "tar";
  k->byContent = k->walkerName == "text";
  if (!ParseSize(f[4], &k->maxLength)) return *why = "bad maximum length", false;
  return ParseSignatures(f[5], &k->signatures, why);
}

}  // namespace

// Damaged lines are reported and left out while the rest still load, so a non-empty *error can
// come with usable kinds. `error` may be null.
std::vector<Kind> LoadKinds(const std::string& folder, std::string* error) {
  std::vector<Kind> kinds;
  std::vector<std::string> errors;
  auto report = [&](std::string e) {
    // Keeps the message short for a badly damaged table: errors after the first 20 are dropped.
    if (errors.size() < kMaxErrors) errors.push_back(std::move(e));
  };
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  path += '/';
  path += kTableName;

  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      if (error) *error = "cannot open " + path;
      return kinds;
    }
    // One byte more than allowed is requested, which tells a file of exactly 1 MiB from a longer
    // one.
    text.resize(kMaxFile + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFile) {
      text.resize(kMaxFile);
      report(std::string(kTableName) + ": longer than 1 MiB, the rest is ignored");
    }
  }

  bool headerSeen = false;
  std::size_t lineNo = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    // Counted before any line is skipped, so that blank and comment lines keep the reported
    // numbers in step with the file.
    ++lineNo;
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = std::string(kTableName) + " line " + std::to_string(lineNo) + ": ";
    if (line.size() > kMaxLine) {
      report(where + "too long");
      continue;
    }
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (!headerSeen) {
      // The first line that is neither blank nor a comment must be the header. Otherwise nothing
      // is loaded, as the remaining lines may follow another layout.
      if (line != kHeader) {
        report(where + "expected \"" + std::string(kHeader) + "\"");
        break;
      }
      headerSeen = true;
      continue;
    }
    Kind k;
    std::string why;
    if (!ParseLine(line, &k, &why)) {
      report(where + why);
      continue;
    }
    // The earlier line wins. The check uses the same comparison as later look-ups, so no kind is
    // hidden behind another's name.
    if (FindKind(kinds, k.name)) {
      report(where + "duplicate name");
      continue;
    }
    if (kinds.size() >= kMaxKinds) {
      report(where + "too many formats");
      break;
    }
    kinds.push_back(std::move(k));
  }
  // A wrong header has already been reported; this covers a table with nothing but blanks and
  // comments.
  if (!headerSeen && errors.empty()) report(std::string(kTableName) + ": empty");
  // Must follow the last push_back: growing the vector moves its elements and would leave the
  // `family` spans dangling. Returning the vector keeps its storage, so the spans stay valid for
  // the caller.
  LinkKinds(kinds);
  if (error) {
    // Cleared first, so an empty string means that nothing was reported.
    error->clear();
    for (const std::string& e : errors) {
      if (!error->empty()) *error += "; ";
      *error += e;
    }
  }
  return kinds;
}

// The result points into the caller's storage and lasts only as long as that does.
const Kind* FindKind(std::span<const Kind> kinds, std::string_view name) {
  for (const Kind& k : kinds)
    if (EqualNoCase(k.name, name)) return &k;
  return nullptr;
}

const Kind* FindKind(const std::vector<Kind>& kinds, std::string_view name) {
  return FindKind(std::span<const Kind>(kinds), name);
}

// Each span covers the whole vector, the kind itself included. The kinds of a copied vector keep
// pointing at the old one until this runs on the copy.
void LinkKinds(std::vector<Kind>& kinds) {
  for (Kind& k : kinds) k.family = std::span<const Kind>(kinds);
}

}  // namespace carve
