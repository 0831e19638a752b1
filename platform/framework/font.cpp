/*
 * Turns a Font into a QFont, picking the family and a standard size by name.
 */
#include "framework/font.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "framework/text.h"

namespace fw {

QFont ToQFont(const Font& font) {
  QFont f;
  double standard = 13;
  if (Equals(font.Name, "System") || font.Name.empty()) {
    f = QGuiApplication::font();
    standard = 13;
  } else if (Equals(font.Name, "SmallSystem")) {
    f = QGuiApplication::font();
    standard = 11;
  } else if (Equals(font.Name, "monaco")) {
    f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    standard = 10;
  } else {
    f = QFont(QString::fromStdString(font.Name));
  }
  // The size is in pixels and loses its fraction: 12.7 becomes 12. "SmallSystem" with Size 0 gives
  // 11, and a named family with Size 0 gives 13.
  f.setPixelSize(static_cast<int>(font.Size > 0 ? font.Size : standard));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  return f;
}

}  // namespace fw
