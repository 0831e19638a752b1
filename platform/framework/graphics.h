#pragma once
// A drawing surface: a picture's, a canvas's during Paint, a list cell's.
//
// DrawString draws with y as the baseline of the first line; each carriage
// return (or line feed) starts a new line one TextHeight lower; with a wrap
// width, words are wrapped to that width.

#include <memory>
#include <string>

#include "framework/color.h"
#include "framework/font.h"

class QPainter;
class QImage;

namespace fw {

class Picture;

class Graphics {
 public:
  // Draws into an image (a picture's surface).
  explicit Graphics(QImage* target);
  // Draws with a painter that is active already (paint events), over an area
  // of width x height.
  Graphics(QPainter* painter, int width, int height);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  int Width() const;
  int Height() const;

  Color ForeColor() const { return fore_; }
  void ForeColor(Color c) { fore_ = c; }
  const std::string& TextFont() const { return font_.Name; }
  void TextFont(const std::string& name) { font_.Name = name; }
  double TextSize() const { return font_.Size; }
  void TextSize(double s) { font_.Size = s; }
  bool Bold() const { return font_.Bold; }
  void Bold(bool v) { font_.Bold = v; }
  bool Italic() const { return font_.Italic; }
  void Italic(bool v) { font_.Italic = v; }
  bool Underline() const { return font_.Underline; }
  void Underline(bool v) { font_.Underline = v; }
  int PenWidth() const { return penWidth_; }
  void PenWidth(int w) { penWidth_ = w < 1 ? 1 : w; }

  // The picture at (x, y) at its own size / scaled to w x h / its source
  // rectangle (sx, sy, sw, sh) scaled to w x h. A picture with a mask is
  // composited through it.
  void DrawPicture(const Picture& pic, int x, int y);
  void DrawPicture(const Picture& pic, int x, int y, int w, int h);
  void DrawPicture(const Picture& pic, int x, int y, int w, int h, int sx, int sy, int sw, int sh);
  // With condense, a line wider than wrapWidth is squeezed to that width
  // instead of wrapped.
  void DrawString(const std::string& text, int x, int y, int wrapWidth = 0, bool condense = false);
  int StringWidth(const std::string& text) const;
  int TextHeight() const;
  int TextAscent() const;
  void FillRect(int x, int y, int w, int h);
  void DrawRect(int x, int y, int w, int h);
  void DrawLine(int x1, int y1, int x2, int y2);
  void FillOval(int x, int y, int w, int h);
  void ClearRect(int x, int y, int w, int h);

 private:
  template <class F>
  void Paint(F&& f);

  QImage* image_ = nullptr;
  QPainter* painter_ = nullptr;
  int width_ = 0, height_ = 0;
  Color fore_ = kBlack;
  Font font_;
  int penWidth_ = 1;
};

}  // namespace fw
