/*
 * Writes the tool's lines to a descriptor and screens diagnostic text against shell markers.
 * DiagnosticLine cleans a text and passes it through IsFreeOfShellMarkers, but writeLine does no
 * screening itself, so callers must build doubtful lines with DiagnosticLine first. Both writers
 * end in writeAll, which handles short writes and polls the stop flag.
 */
#include "LineOutput.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "StopFlag.h"
#include "carvetell/line_safety.h"

namespace voidscout {
namespace {

constexpr std::size_t kTablePiece = 64 * 1024;

// Folds ASCII letters only, so the result does not depend on the locale.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Returns the lowest match, which the caller relies on when it tests for a marker near the start.
std::size_t FindNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < word.size() && Lower(text[i + j]) == Lower(word[j])) ++j;
    if (j == word.size()) return i;
  }
  return std::string_view::npos;
}

bool EndsNoCase(std::string_view text, std::string_view word) {
  return text.size() >= word.size() &&
         FindNoCase(text.substr(text.size() - word.size()), word) == 0;
}

}  // namespace

bool IsFreeOfShellMarkers(std::string_view line) {
  // The scanner's rule, and the markers at the start in any letter case.
  if (!carvetell::IsSafeLine(line)) return false;
  constexpr std::array<std::string_view, 4> kLeading = {"Sorry, try again.", "AUTHENTICATED",
                                                        "AUTHENTIKILL", "DONEXT"};
  // A missing marker gives npos, the largest size_t, so it passes; only matches at index 0 or 1
  // are refused.
  for (std::string_view marker : kLeading)
    if (FindNoCase(line, marker) <= 1) return false;
  if (FindNoCase(line, "is not in the sudoers file") != std::string_view::npos) return false;
  return !EndsNoCase(line, "ALLDONE") && !EndsNoCase(line, "Password:");
}

std::string DiagnosticLine(std::string_view text) {
  std::string line = "Voidscout: ";
  // The cast keeps bytes from 0x80 up, which may be negative as char, from counting as control
  // bytes.
  for (char c : text) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (!IsFreeOfShellMarkers(line)) line = "Voidscout: the volume could not be mapped";
  return line;
}

bool LineOutput::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // Tested before each write, so a write interrupted by a signal comes back here and ends if
    // that signal asked to stop.
    if (StopRequested()) return false;
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool LineOutput::writeLine(std::string_view line) {
  std::string out(line);
  out += '\n';
  return writeAll(out);
}

bool LineOutput::writeTable(std::span<const blankspace::Extent> extents) {
  std::string piece;
  piece.reserve(kTablePiece + blankspace::kEntryWidth + 1);
  blankspace::AppendHeader(piece, extents.size());
  for (const blankspace::Extent& e : extents) {
    blankspace::AppendEntry(piece, e);
    // The size is tested after an entry is added, so a piece may exceed the limit by part of an
    // entry; the reserve leaves room for that.
    if (piece.size() >= kTablePiece) {
      if (!writeAll(piece)) return false;
      piece.clear();
    }
  }
  // The pieces form one line, so the newline comes only after the last entry. A failure midway
  // leaves the line unfinished.
  piece += '\n';
  return writeAll(piece);
}

}  // namespace voidscout
