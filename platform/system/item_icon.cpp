// Item icons from the desktop's icon theme.

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "system/mbs_kit.h"
#include "system/volumes.h"

namespace sys {
namespace {

// A theme already set is kept unless it is empty or the bare "hicolor" fallback. Otherwise the
// first theme found with an index.theme wins, and search paths count before theme names: "gnome"
// in the first path beats "Adwaita" in the second.
void EnsureTheme() {
  if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QStringLiteral("hicolor")) return;
  for (const QString& path : QIcon::themeSearchPaths()) {
    for (const char* theme : {"Adwaita", "breeze", "gnome"}) {
      if (QFile::exists(path + "/" + theme + "/index.theme")) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        return;
      }
    }
  }
}

// Names run from specific to general, because ItemIconImage stops at the first one the theme can
// draw. A mount point therefore tries the drive icon before the plain folder.
QStringList IconNames(const FolderItemPtr& item) {
  QStringList names;
  if (item->Directory()) {
    if (IsMountPoint(item->Path())) names << "drive-harddisk";
    names << "folder"
          << "inode-directory";
    return names;
  }
  QMimeDatabase db;
  QMimeType type = db.mimeTypeForFile(QString::fromStdString(item->Path()));
  if (type.isValid()) {
    names << type.iconName() << type.genericIconName();
    if (type.isDefault()) names << "text-x-generic";
  }
  return names;
}

}  // namespace

QImage ItemIconImage(const FolderItemPtr& item, int size) {
  if (!item || !item->Exists() || size <= 0) return {};
  // QPixmap needs a GUI application, so a console process gets a null image here.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  EnsureTheme();
  for (const QString& name : IconNames(item)) {
    if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
    QIcon icon = QIcon::fromTheme(name);
    QPixmap pixmap = icon.pixmap(QSize(size, size));
    if (pixmap.isNull()) continue;
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // A theme may lack the exact size. Keeping the aspect ratio means a 32x16 icon asked for at 64
    // becomes 64x32, not a square.
    if (image.width() != size || image.height() != size)
      image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
  }
  return {};
}

QImage MaskFromAlpha(const QImage& image) {
  if (image.isNull()) return {};
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  QImage mask(argb.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < argb.height(); ++y) {
    // Rows are fetched one by one because Grayscale8 rows are padded to four bytes, so the pixels
    // are not one continuous run.
    const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* out = mask.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) out[x] = static_cast<uchar>(255 - qAlpha(in[x]));
  }
  return mask;
}

}  // namespace sys
