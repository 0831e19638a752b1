#include "framework/textformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fw {
namespace {

struct Mask {
  Text prefix, suffix;
  int minWhole = 0;       // "0" places before the point
  int fixedDecimals = 0;  // "0" places after the point
  int maxDecimals = 0;    // all places after the point
  bool grouped = false;
};

bool IsPlace(char c) {
  return c == '#' || c == '0' || c == ',' || c == '.';
}

Mask Parse(std::string_view mask) {
  Mask m;
  size_t first = 0;
  while (first < mask.size() && !IsPlace(mask[first])) ++first;
  size_t last = mask.size();
  while (last > first && !IsPlace(mask[last - 1])) --last;
  m.prefix = Text(mask.substr(0, first));
  m.suffix = Text(mask.substr(last));
  bool decimals = false;
  for (size_t i = first; i < last; ++i) {
    const char c = mask[i];
    if (c == '.') {
      decimals = true;
    } else if (c == ',') {
      if (!decimals) m.grouped = true;
    } else if (c == '0' || c == '#') {
      if (decimals) {
        ++m.maxDecimals;
        if (c == '0') m.fixedDecimals = m.maxDecimals;
      } else if (c == '0') {
        ++m.minWhole;
      }
    }
  }
  return m;
}

// Decimal digits of |value| rounded to `decimals` places, without a point:
// the last `decimals` characters are the fraction.
Text Digits(double magnitude, int decimals) {
  const long double scaled = std::roundl(static_cast<long double>(magnitude) *
                                         std::pow(10.0L, static_cast<long double>(decimals)));
  if (scaled < 1.8e19L) {
    Text out = std::to_string(static_cast<unsigned long long>(scaled));
    if (out.size() < static_cast<size_t>(decimals) + 1)
      out.insert(0, static_cast<size_t>(decimals) + 1 - out.size(), '0');
    return out;
  }
  // Beyond 64 bits: the exact decimal expansion, no exponent.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0Lf", scaled);
  return buffer;
}

}  // namespace

Text Format(double value, std::string_view mask) {
  if (!std::isfinite(value)) return "0";
  const Mask m = Parse(mask);
  Text digits = Digits(std::fabs(value), m.maxDecimals);
  Text whole = digits.substr(0, digits.size() - static_cast<size_t>(m.maxDecimals));
  Text fraction = digits.substr(whole.size());
  while (static_cast<int>(fraction.size()) > m.fixedDecimals && fraction.back() == '0')
    fraction.pop_back();
  const bool zero = digits.find_first_not_of('0') == Text::npos;

  // Strip leading zeros, then pad to the "0" places (at least one digit).
  const size_t nz = whole.find_first_not_of('0');
  whole = nz == Text::npos ? Text() : whole.substr(nz);
  const size_t minWhole = static_cast<size_t>(std::max(1, m.minWhole));
  if (whole.size() < minWhole) whole.insert(0, minWhole - whole.size(), '0');
  if (m.grouped) {
    for (size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, 1, ',');
  }

  Text out = m.prefix;
  if (value < 0 && !zero) out += '-';
  out += whole;
  if (!fraction.empty()) out += '.' + fraction;
  out += m.suffix;
  return out;
}

}  // namespace fw
