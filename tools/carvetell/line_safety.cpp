/*
 * Tests a line against the texts the privileged shell reacts to, by position: near the start,
 * anywhere, or at the very end. One match is enough to refuse the line.
 */
#include "carvetell/line_safety.h"

#include <cctype>

namespace carvetell {
namespace {

bool EndsWithNoCase(std::string_view line, std::string_view tail) {
  if (line.size() < tail.size()) return false;
  std::string_view end = line.substr(line.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(end[i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

}  // namespace

bool IsSafeLine(std::string_view line) {
  for (std::string_view m : {"Sorry, try again.", "AUTHENTICATED", "AUTHENTIKILL", "DONEXT"}) {
    std::size_t at = line.find(m);
    // Only the first occurrence matters: if it starts later than the second byte, no other can
    // start earlier.
    if (at != std::string_view::npos && at <= 1) return false;
  }
  if (line.find("is not in the sudoers file") != std::string_view::npos) return false;
  for (std::string_view tail : {"ALLDONE", "AUTHENTICATED", "DONEXT", "Password:"})
    if (EndsWithNoCase(line, tail)) return false;
  // An embedded line end would let the rest pass as a line of its own, unchecked at its start.
  for (char c : line)
    if (c == '\n' || c == '\r') return false;
  return true;
}

}  // namespace carvetell
