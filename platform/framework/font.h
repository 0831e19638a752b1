#pragma once
// Text style of a control or a drawing surface.
//
// Font names as layouts give them: "System" (the desktop's UI font),
// "SmallSystem" (the same, smaller), "monaco" (a fixed-pitch font), or any
// installed family. Size 0 means the font's standard size.

#include <string>

class QFont;

namespace fw {

struct Font {
  std::string Name = "System";
  double Size = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

// The Qt font for a style (framework-internal use and tests).
QFont ToQFont(const Font& font);

}  // namespace fw
