#pragma once
// Output of the tool: whole lines, each written out at once (no buffering).

#include <span>
#include <string>
#include <string_view>

#include "blankspace/blankspace.h"

namespace voidscout {

// False when the line could be taken by the privileged shell for one of its
// own markers: a marker at its first or second byte, the sudo refusal text, or
// an ending in a queue marker or a password prompt (case ignored).
bool IsFreeOfShellMarkers(std::string_view line);

// A diagnostic line for the text: control bytes become "?", and a text that
// would look like a shell marker is replaced by a plain one.
std::string DiagnosticLine(std::string_view text);

class LineOutput {
 public:
  explicit LineOutput(int fd) : fd_(fd) {}
  // Each returns false once the output is closed or a stop was requested.
  bool writeLine(std::string_view line);
  // The Blankspace table line, written in pieces of bounded size.
  bool writeTable(std::span<const blankspace::Extent> extents);

 private:
  bool writeAll(std::string_view bytes);
  int fd_;
};

}  // namespace voidscout
