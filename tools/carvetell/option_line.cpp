/*
 * Parses the two kinds of answer line into structs, scanning left to right without backing up over
 * a finished flag. For an option line, KindOf decides how a flag's value is delimited, then a
 * second switch checks and stores it. Both parsers write to the output only after the whole line
 * has passed, so a refused line leaves the caller's struct as it was. The error pointer may be
 * null.
 */
#include "carvetell/option_line.h"

namespace carvetell {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

enum class ValueKind { None, Number, Text, Path, Unknown };

// A new flag needs an entry here and a case in ParseOptionLine's second switch; with only the
// first it would be accepted and recorded in flags, but its value dropped.
ValueKind KindOf(char flag) {
  switch (flag) {
    case 'v':
    case '1':
    case 'z':
    case 'w':
    case 's':
    case 'u':
      return ValueKind::None;
    case 'o':
    case 'l':
    case 'b':
    case 'f':
      return ValueKind::Number;
    case 't':
    case 'x':
    case 'e':
      return ValueKind::Text;
    case 'a':
    case 'c':
    case 'h':
    case 'p':
      return ValueKind::Path;
    default:
      return ValueKind::Unknown;
  }
}

std::string Describe(char flag) {
  unsigned char c = static_cast<unsigned char>(flag);
  // Blanks, control bytes and bytes from 127 up are given by number, which keeps the message
  // printable.
  if (c >= 33 && c < 127) return std::string("-") + flag;
  return "byte " + std::to_string(c) + " after '-'";
}

// Empty text succeeds with 0, which is how a number flag without a value reads as 0. On failure
// *value is left alone.
bool ParseNumber(std::string_view text, std::uint64_t* value) {
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so v never wraps: 18446744073709551615 passes, while the same
    // number ending in 6 is refused at its last digit.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *value = v;
  return true;
}

}  // namespace

bool OptionLine::CategoryEnabled(int position) const {
  if (position < 1 || position > 5) return false;
  std::size_t i = static_cast<std::size_t>(position - 1);
  // Positions beyond the filter's end count as enabled: with "10", category 1 is on, 2 is off, and
  // 3 to 5 are on.
  return i >= filter.size() || filter[i] == '1';
}

bool ParseOptionLine(std::string_view line, OptionLine* out, std::string* error) {
  OptionLine r;
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n) return fail("empty option line");
  // At the top of each round i stands on the first byte after a run of blanks, which has to be a
  // flag's '-'.
  while (i < n) {
    if (line[i] != '-' || i + 1 >= n || IsBlank(line[i + 1]))
      return fail("expected a flag at byte " + std::to_string(i + 1));
    const char flag = line[i + 1];
    i += 2;
    const ValueKind kind = KindOf(flag);
    if (kind == ValueKind::Unknown) return fail("unknown flag " + Describe(flag));
    // Has looks in r.flags, so this test must come before the flag is added below.
    if (r.Has(flag)) return fail("flag -" + std::string(1, flag) + " given twice");
    // The blank is required even before a value: "-b512" is refused, "-b 512" is read.
    if (i < n && !IsBlank(line[i]))
      return fail("flag -" + std::string(1, flag) + " not followed by a blank");
    r.flags.push_back(flag);
    while (i < n && IsBlank(line[i])) ++i;

    std::string_view value;
    if (kind == ValueKind::Number || kind == ValueKind::Text) {
      // A value never begins with '-': that is the next flag (empty value).
      if (i < n && line[i] != '-') {
        // Since '-' starts a flag, "-o -5" reads -o as 0 and then fails on 5 as an unknown flag.
        std::size_t j = i;
        while (j < n && !IsBlank(line[j])) ++j;
        value = line.substr(i, j - i);
        i = j;
      }
    } else if (kind == ValueKind::Path) {
      std::size_t j = i;
      for (;;) {
        j = line.find("//", j);
        if (j == std::string_view::npos)
          return fail("value of -" + std::string(1, flag) + " does not end with \"//\"");
        if (j + 2 == n || IsBlank(line[j + 2])) break;
        // Moves on by one byte, not two, so overlapping slashes are tried: in "-p /out///" the
        // first "//" is followed by '/', the second ends the line, and the value is "/out/".
        ++j;
      }
      value = line.substr(i, j - i);
      i = j + 2;
    }

    std::uint64_t number = 0;
    if (kind == ValueKind::Number && !ParseNumber(value, &number))
      return fail("value of -" + std::string(1, flag) + " is not a whole number");
    switch (flag) {
      case 'v':
        r.scan = true;
        break;
      case '1':
        r.direct = true;
        break;
      case 'z':
        r.list = true;
        break;
      case 'w':
        r.w = true;
        break;
      case 's':
        r.s = true;
        break;
      case 'u':
        r.u = true;
        break;
      case 'o':
        r.offset = number;
        break;
      case 'l':
        r.length = number;
        break;
      // An empty value stays 0 for EffectiveBlockSize to turn into 512, but a written 0 is
      // refused. 1536 passes, 700 does not.
      case 'b':
        // Allocation blocks of old HFS volumes need not be powers of two.
        if (!value.empty() && (number == 0 || number % 512 != 0 || number > kMaxBlockSize))
          return fail("value of -b is not a multiple of 512 from 512 to " +
                      std::to_string(kMaxBlockSize));
        r.blockSize = number;
        break;
      case 'f':
        r.fileNumber = number;
        break;
      case 't':
        r.deviceSize = std::string(value);
        break;
      case 'x':
        if (value.size() > 6 || value.find_first_not_of("01") != std::string_view::npos)
          return fail("value of -x is not up to six 0/1 characters");
        r.filter = std::string(value);
        break;
      case 'e':
        r.medium = std::string(value);
        break;
      case 'a':
        // The optional is set even for an empty value, so "-a //" differs from no -a at all.
        r.kinds = std::string(value);
        break;
      case 'c':
        r.custom = std::string(value);
        break;
      case 'h':
        r.type = std::string(value);
        break;
      case 'p':
        r.output = std::string(value);
        break;
    }
    // With an empty number or text, the blanks are already skipped and i may stand on the next
    // flag, as in "-o -l 5"; asking for a blank there would refuse the line.
    const bool consumed = kind == ValueKind::Path || !value.empty();
    if (consumed && i < n && !IsBlank(line[i]))
      return fail("no blank after the value of -" + std::string(1, flag));
    while (i < n && IsBlank(line[i])) ++i;
  }
  *out = std::move(r);
  return true;
}

bool ParseSourceLine(std::string_view line, SourceLine* out, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (line.size() < 3 || (line.substr(0, 3) != "-d " && line.substr(0, 3) != "-i "))
    return fail("source line does not begin with \"-d \" or \"-i \"");
  // Five bytes are the prefix plus "//", so the length computed below cannot wrap.
  if (line.size() < 5 || line.substr(line.size() - 2) != "//")
    return fail("source line does not end with \"//\"");
  // Only the final "//" is cut, so a path may hold "//" inside: "-d /dev/disk1//" gives
  // "/dev/disk1".
  std::string_view path = line.substr(3, line.size() - 5);
  if (path.empty()) return fail("empty source");
  for (char c : path) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return fail("source holds control bytes");
  }
  out->folder = line[1] == 'i';
  out->path = std::string(path);
  return true;
}

}  // namespace carvetell
