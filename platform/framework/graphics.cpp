/*
 * Draws text, shapes and pictures into a QImage or through a painter the caller has already
 * opened. Drawing ends up in Paint, which sets pen, brush and font from the stored state each
 * time, so a changed colour or font applies from the next call on. The measuring methods build
 * their font from the same state, so they can be used to lay out what DrawString draws.
 */
#include "framework/graphics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "framework/picture.h"

namespace fw {

// The image is only pointed to, so it must outlive this object.
Graphics::Graphics(QImage* target) : image_(target) {}

Graphics::Graphics(QPainter* painter, int width, int height)
    : painter_(painter), width_(width), height_(height) {}

Graphics::~Graphics() = default;

int Graphics::Width() const {
  return image_ ? image_->width() : width_;
}
int Graphics::Height() const {
  return image_ ? image_->height() : height_;
}

// Runs f with a prepared painter. A borrowed painter gets its state back afterwards; for an image
// a painter is opened for this one call. f must not start another Paint on the same image, as Qt
// allows one active painter per image.
template <class F>
void Graphics::Paint(F&& f) {
  QColor c(fore_.Red, fore_.Green, fore_.Blue);
  if (painter_) {
    painter_->save();
    painter_->setPen(QPen(c, penWidth_));
    painter_->setBrush(c);
    painter_->setFont(ToQFont(font_));
    f(*painter_);
    painter_->restore();
    return;
  }
  QPainter p(image_);
  p.setPen(QPen(c, penWidth_));
  p.setBrush(c);
  p.setFont(ToQFont(font_));
  f(p);
}

void Graphics::DrawPicture(const Picture& pic, int x, int y) {
  DrawPicture(pic, x, y, pic.Width(), pic.Height(), 0, 0, pic.Width(), pic.Height());
}

void Graphics::DrawPicture(const Picture& pic, int x, int y, int w, int h) {
  DrawPicture(pic, x, y, w, h, 0, 0, pic.Width(), pic.Height());
}

void Graphics::DrawPicture(const Picture& pic, int x, int y, int w, int h, int sx, int sy, int sw,
                           int sh) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  QImage src = pic.Composited();
  Paint([&](QPainter& p) {
    // Smoothing is used only when the size changes, so a 1:1 copy keeps its exact pixels.
    p.setRenderHint(QPainter::SmoothPixmapTransform, w != sw || h != sh);
    p.drawImage(QRect(x, y, w, h), src, QRect(sx, sy, sw, sh));
  });
}

static QStringList Lines(const std::string& text) {
  QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  // This pair must go first; otherwise "a\r\nb" would become "a\r\rb" and gain an empty line.
  s.replace("\r\n", "\r");
  s.replace('\n', '\r');
  return s.split('\r');
}

void Graphics::DrawString(const std::string& text, int x, int y, int wrapWidth, bool condense) {
  Paint([&](QPainter& p) {
    QFontMetrics fm(p.font());
    // Counts drawn lines across all paragraphs, so a wrapped paragraph pushes the following ones
    // down.
    int line = 0;
    int step = fm.height();
    for (const QString& para : Lines(text)) {
      int w = fm.horizontalAdvance(para);
      if (condense && wrapWidth > 0 && w > wrapWidth) {
        p.save();
        // Moving the origin to the start of the line before scaling keeps its position fixed. A
        // 200 pixel line with wrapWidth 100 is then drawn at a horizontal scale of 0.5.
        p.translate(x, y + line * step);
        p.scale(static_cast<double>(wrapWidth) / w, 1.0);
        p.drawText(0, 0, para);
        p.restore();
        ++line;
        continue;
      }
      if (wrapWidth <= 0 || condense) {
        p.drawText(x, y + line * step, para);
        ++line;
        continue;
      }
      QStringList words = para.split(' ');
      QString current;
      for (const QString& word : words) {
        QString candidate = current.isEmpty() ? word : current + ' ' + word;
        // Breaks before the word that would pass the width. The test for an empty line means a
        // single word wider than wrapWidth is drawn whole and not split.
        if (!current.isEmpty() && fm.horizontalAdvance(candidate) > wrapWidth) {
          p.drawText(x, y + line * step, current);
          ++line;
          current = word;
        } else {
          current = candidate;
        }
      }
      // Draws what is left after the last break. An empty paragraph also comes here and takes up
      // one line.
      p.drawText(x, y + line * step, current);
      ++line;
    }
  });
}

// The width of the widest line, without any wrapping.
int Graphics::StringWidth(const std::string& text) const {
  QFontMetrics fm(ToQFont(font_));
  int widest = 0;
  for (const QString& l : Lines(text)) widest = std::max(widest, fm.horizontalAdvance(l));
  return widest;
}

int Graphics::TextHeight() const {
  return QFontMetrics(ToQFont(font_)).height();
}
int Graphics::TextAscent() const {
  return QFontMetrics(ToQFont(font_)).ascent();
}

void Graphics::FillRect(int x, int y, int w, int h) {
  Paint([&](QPainter& p) { p.fillRect(QRect(x, y, w, h), p.brush()); });
}

void Graphics::DrawRect(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  Paint([&](QPainter& p) {
    p.setBrush(Qt::NoBrush);
    int half = penWidth_ / 2;
    // The outline is inset by half the pen so that it stays inside w x h: with w = 10 and a pen of
    // 2, the rectangle starts at x + 1 and is 8 wide, so the stroke covers x to x + 10.
    p.drawRect(QRectF(x + penWidth_ / 2.0, y + penWidth_ / 2.0, w - penWidth_, h - penWidth_)
                   .adjusted(-half * 0, 0, 0, 0));
  });
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
  Paint([&](QPainter& p) { p.drawLine(x1, y1, x2, y2); });
}

void Graphics::FillOval(int x, int y, int w, int h) {
  Paint([&](QPainter& p) {
    // An outline would reach beyond the given rectangle.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(x, y, w, h));
  });
}

void Graphics::ClearRect(int x, int y, int w, int h) {
  Paint([&](QPainter& p) { p.fillRect(QRect(x, y, w, h), Qt::white); });
}

}  // namespace fw
