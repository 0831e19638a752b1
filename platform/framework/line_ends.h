#pragma once
// Line ends between the framework's texts (CR) and Qt's widgets (LF), for the
// controls that show or edit text (framework internal).

#include <QString>
#include <string>

namespace fw::detail {

// CR LF and a lone CR become LF.
inline QString ToQtLines(const std::string& t) {
  QString s = QString::fromUtf8(t.data(), static_cast<int>(t.size()));
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

// LF becomes CR.
inline std::string FromQtLines(const QString& s) {
  QString t = s;
  t.replace('\n', '\r');
  return t.toStdString();
}

}  // namespace fw::detail
