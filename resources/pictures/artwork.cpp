// Draws the application's pictures. Each masked picture is drawn once with
// alpha, then written as an opaque image (over white) and a grey mask
// (black opaque, white transparent). Usage: glm_artwork OUTPUT_FOLDER
#include <QColor>
#include <QConicalGradient>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Paints every picture in code and saves it under a fixed number, so the output needs no source
// images. Each drawing function returns a transparent picture built from shared helpers for
// bodies, pages, platters and lenses. Main then turns that picture into an opaque image, a grey
// mask or both, and writes them to the output folder. A running count of written files is compared
// with the expected total at the end, which is how a failed write reaches the exit code.
QString gOut;
int gWritten = 0;

QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

bool Write(const QImage& img, int number) {
  const QString file = QString("%1/picture_%2.png").arg(gOut).arg(number);
  if (!img.save(file, "PNG")) {
    std::fprintf(stderr, "artwork: cannot write %s\n", file.toStdString().c_str());
    return false;
  }
  // Only successful writes are counted. Callers ignore the returned value, so this count is what
  // reveals a failure in main.
  ++gWritten;
  return true;
}

QImage OverWhite(const QImage& art) {
  QImage out(art.size(), QImage::Format_RGB32);
  // White shows through wherever the art is not opaque: a black shadow of alpha 45 becomes grey
  // 210.
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, art);
  return out;
}

QImage MaskOf(const QImage& art) {
  QImage mask(art.size(), QImage::Format_RGB32);
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) {
      // Alpha is inverted: 255 gives 0 (black), 0 gives 255 (white), and a shadow of 45 gives 210.
      // The colour of the art plays no part.
      const int g = 255 - qAlpha(art.pixel(x, y));
      mask.setPixel(x, y, qRgb(g, g, g));
    }
  return mask;
}

// The image number comes first, then the mask number; a mask number of 0 writes the image alone.
void Masked(const QImage& art, int image, int mask) {
  Write(OverWhite(art), image);
  if (mask) Write(MaskOf(art), mask);
}

// ---- drawing helpers ----

struct Painter : QPainter {
  explicit Painter(QImage* img) : QPainter(img) { setRenderHint(QPainter::Antialiasing); }
};

// A body with a top-lit gradient, an outline and a soft shadow.
void Body(QPainter& p, const QPainterPath& path, QColor base, qreal outline = 2.0) {
  p.save();
  // Only the shadow is shifted, and it is painted first so that the body covers all but its lower
  // rim.
  p.translate(0, 3);
  p.fillPath(path, QColor(0, 0, 0, 45));
  p.restore();
  // The gradient spans the path's own bounds, so a body of any size runs from its lightest tone at
  // the top to its darkest at the bottom.
  const QRectF r = path.boundingRect();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, base.lighter(135));
  g.setColorAt(0.55, base);
  g.setColorAt(1, base.darker(125));
  p.fillPath(path, g);
  p.setPen(QPen(base.darker(170), outline));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

QPainterPath RoundRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), r, r);
  return path;
}

QPainterPath Circle(qreal cx, qreal cy, qreal r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

// A white sheen that fades out downwards. The radius is half the height, so a 56 x 22 box gets
// round ends of 11. It leaves its own brush and no pen set.
void Gloss(QPainter& p, const QRectF& r) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(255, 255, 255, 110));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

const QColor kBlue(58, 120, 190);
const QColor kTeal(34, 139, 150);
const QColor kAmber(240, 165, 40);
const QColor kGreen(70, 170, 80);
const QColor kRed(205, 70, 60);
const QColor kSteel(150, 158, 168);
const QColor kPaper(250, 250, 248);
const QColor kInk(90, 100, 112);

// A sheet of paper with a folded corner, in the box (x, y, w, h).
void Page(QPainter& p, qreal x, qreal y, qreal w, qreal h, bool lines = true) {
  // The fold scales with the width: a page 76 wide loses a corner of 21.28 in both directions.
  const qreal f = w * 0.28;
  QPainterPath page;
  page.moveTo(x, y);
  page.lineTo(x + w - f, y);
  page.lineTo(x + w, y + f);
  page.lineTo(x + w, y + h);
  page.lineTo(x, y + h);
  page.closeSubpath();
  Body(p, page, kPaper, 2);
  QPainterPath fold;
  fold.moveTo(x + w - f, y);
  fold.lineTo(x + w - f, y + f);
  fold.lineTo(x + w, y + f);
  fold.closeSubpath();
  p.fillPath(fold, QColor(215, 220, 226));
  p.setPen(QPen(QColor(160, 166, 174), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(fold);
  // Pages that carry other drawings, or lie beneath another page, are left unruled.
  if (!lines) return;
  p.setPen(QPen(QColor(185, 192, 200), 3, Qt::SolidLine, Qt::RoundCap));
  // Rules start below the fold and stop short of the bottom edge. For the box (26, 8, 76, 110)
  // they run from 39.28 to 105.28 in steps of 11, which makes seven.
  for (qreal ly = y + f + 10; ly < y + h - 10; ly += 11)
    p.drawLine(QPointF(x + 10, ly), QPointF(x + w - 12, ly));
}

void Magnifier(QPainter& p, qreal cx, qreal cy, qreal r) {
  // The handle goes first so that the rim covers its inner end. For r = 20 at (74, 72) it runs
  // from (89, 87) to (109, 107).
  p.setPen(QPen(QColor(60, 60, 66), r * 0.42, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(cx + r * 0.75, cy + r * 0.75), QPointF(cx + r * 1.75, cy + r * 1.75));
  QRadialGradient glass(QPointF(cx - r * 0.3, cy - r * 0.3), r * 1.3);
  // The glass is slightly see-through, so whatever was painted before it still shows faintly; the
  // magnifier therefore belongs last.
  glass.setColorAt(0, QColor(235, 248, 255, 230));
  glass.setColorAt(1, QColor(150, 200, 230, 200));
  p.setBrush(glass);
  p.setPen(QPen(QColor(70, 74, 82), r * 0.22));
  p.drawEllipse(QPointF(cx, cy), r, r);
}

// A hard-disk platter seen from the front, centred at (cx, cy).
void Platter(QPainter& p, qreal cx, qreal cy, qreal r) {
  QConicalGradient g(QPointF(cx, cy), 45);
  // Nine stops alternate light and dark around the circle. Stops 0 and 8 are both light, so no
  // seam appears where the sweep closes.
  for (int i = 0; i <= 8; ++i)
    g.setColorAt(i / 8.0, i % 2 ? QColor(200, 206, 214) : QColor(238, 241, 245));
  p.setBrush(g);
  p.setPen(QPen(QColor(120, 128, 138), 1.5));
  p.drawEllipse(QPointF(cx, cy), r, r);
  p.setBrush(QColor(110, 118, 128));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(cx, cy), r * 0.16, r * 0.16);
}

// ---- the drives ----

QImage InternalDrive(QColor base) {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Body(p, RoundRect(14, 26, 100, 76, 8), base);
  Platter(p, 56, 64, 30);
  p.setPen(QPen(QColor(70, 76, 86), 5, Qt::SolidLine, Qt::RoundCap));
  // The arm is drawn over the platter from its pivot at the upper right. Its tip is about 12.8
  // from the platter's centre, clear of the hub, whose radius is 4.8.
  p.drawLine(QPointF(98, 38), QPointF(66, 72));
  p.setBrush(QColor(70, 76, 86));
  p.drawEllipse(QPointF(98, 38), 5, 5);
  p.setBrush(QColor(200, 205, 212));
  p.setPen(Qt::NoPen);
  // Three corners get a screw; the pivot takes up the fourth.
  for (QPointF s : {QPointF(22, 34), QPointF(106, 94), QPointF(22, 94)}) p.drawEllipse(s, 2.5, 2.5);
  return img;
}

// The colours change neither the outline nor the transparency, so one mask fits every colouring.
// Altering the shape here changes both drives that main writes.
QImage ExternalDrive(QColor base, QColor led) {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Body(p, RoundRect(30, 10, 68, 104, 12), base);
  Gloss(p, QRectF(36, 14, 56, 22));
  p.setPen(QPen(base.darker(140), 1.5));
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(44, 76 + i * 6), QPointF(84, 76 + i * 6));
  p.setBrush(led);
  p.setPen(QPen(led.darker(160), 1));
  p.drawEllipse(QPointF(64, 104), 4, 4);
  return img;
}

QImage Removable() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Body(p, RoundRect(50, 8, 28, 32, 3), kSteel);
  p.setBrush(QColor(70, 76, 86));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(56, 16, 6, 6));
  p.drawRect(QRectF(66, 16, 6, 6));
  Body(p, RoundRect(40, 36, 48, 82, 10), QColor(225, 135, 45));
  Gloss(p, QRectF(46, 40, 36, 18));
  p.setBrush(QColor(255, 255, 255, 170));
  p.drawEllipse(QPointF(64, 100), 6, 6);
  return img;
}

QImage Optical() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  QPainterPath disc = Circle(64, 64, 56);
  // With odd-even filling, the inner circle lies inside two outlines and so counts as outside the
  // disc.
  disc.addEllipse(QPointF(64, 64), 9, 9);  // the hole stays transparent
  disc.setFillRule(Qt::OddEvenFill);
  p.save();
  p.translate(0, 3);
  p.fillPath(disc, QColor(0, 0, 0, 40));
  p.restore();
  QConicalGradient g(QPointF(64, 64), 30);
  const QColor ring[] = {QColor(230, 235, 240), QColor(190, 220, 240), QColor(240, 225, 190),
                         QColor(215, 200, 235), QColor(230, 235, 240)};
  // The first and last colours are equal, so the sweep closes without a visible edge. Dividing by
  // 4.0 keeps the quarter steps fractional.
  for (int i = 0; i < 5; ++i) g.setColorAt(i / 4.0, ring[i]);
  p.fillPath(disc, g);
  p.setPen(QPen(QColor(140, 148, 158), 2));
  p.drawPath(disc);
  p.setPen(QPen(QColor(170, 176, 184), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(64, 64), 20, 20);
  return img;
}

QImage MountedImage() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Page(p, 18, 8, 76, 100, false);
  Body(p, RoundRect(44, 62, 70, 50, 6), kSteel);
  Platter(p, 70, 87, 18);
  p.setBrush(QColor(80, 200, 100));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(104, 102), 3.5, 3.5);
  return img;
}

QImage Document() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Page(p, 26, 8, 76, 110);
  return img;
}

QImage Folder() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  QPainterPath back;
  back.moveTo(10, 30);
  back.lineTo(48, 30);
  back.lineTo(56, 20);
  back.lineTo(118, 20);
  back.lineTo(118, 108);
  back.lineTo(10, 108);
  back.closeSubpath();
  Body(p, back, kBlue.darker(115));
  // The front panel starts at 42 and hides most of the back, leaving the tab, whose top is at 20,
  // in view.
  Body(p, RoundRect(10, 42, 108, 68, 6), QColor(95, 160, 225));
  Gloss(p, QRectF(16, 46, 96, 20));
  return img;
}

// ---- the program's own pictures ----

QImage Logo(bool plate) {
  QImage img = Blank(128, 128);
  Painter p(&img);
  if (plate) Body(p, RoundRect(6, 6, 116, 116, 24), kTeal);
  // Without the plate behind them, the platter and magnifier are drawn larger to fill the picture.
  Platter(p, 56, 56, plate ? 36 : 44);
  Magnifier(p, 74, 72, plate ? 20 : 24);
  return img;
}

QImage Alert() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Body(p, Circle(64, 62, 54), kAmber, 2.5);
  Gloss(p, QRectF(26, 14, 76, 34));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(56, 26, 16, 48), 8, 8);
  p.drawEllipse(QPointF(64, 90), 9, 9);
  return img;
}

QImage Undelete() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Page(p, 18, 8, 72, 100);
  // A round arrow: bring it back.
  p.setPen(QPen(kGreen.darker(120), 11, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree, counterclockwise from three o'clock. The arc starts at
  // 200 degrees, near (58, 95), passes the bottom and the right side, and ends at the top after
  // 250 degrees.
  p.drawArc(QRectF(56, 60, 52, 52), 200 * 16, 250 * 16);
  QPainterPath head;
  // The head points down with its tip at (58, 100), covering the start of the arc.
  head.moveTo(46, 84);
  head.lineTo(70, 84);
  head.lineTo(58, 100);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.fillPath(head, kGreen.darker(120));
  return img;
}

QImage Expert() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Body(p, RoundRect(10, 10, 84, 84, 8), QColor(70, 80, 96));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      // Cells are numbered row by row from 0. The remainder test lights 2, 9, 16 and 23, and the
      // second test adds cell 11, so five of the 25 are lit.
      const bool lit = (r * 5 + c) % 7 == 2 || (r == 2 && c == 1);
      p.setPen(Qt::NoPen);
      p.setBrush(lit ? kAmber : QColor(120, 132, 150));
      p.drawRoundedRect(QRectF(18 + c * 14.5, 18 + r * 14.5, 11, 11), 2, 2);
    }
  Magnifier(p, 78, 78, 22);
  return img;
}

QImage FileStack() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  // Painted from back to front, each page 10 further left and 12 lower than the last; only the
  // front one shows its rules.
  Page(p, 40, 6, 66, 88, false);
  Page(p, 30, 18, 66, 88, false);
  Page(p, 20, 30, 66, 90);
  return img;
}

QImage Music() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Body(p, Circle(64, 64, 56), QColor(140, 90, 190));
  Gloss(p, QRectF(24, 14, 80, 34));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(48, 90), 13, 10);
  p.drawEllipse(QPointF(84, 80), 13, 10);
  // The stems end at the height of the note heads' centres, 90 and 80, so each joins its head
  // without a gap.
  p.drawRect(QRectF(56, 34, 6, 56));
  p.drawRect(QRectF(92, 26, 6, 54));
  QPainterPath beam;
  beam.moveTo(56, 34);
  beam.lineTo(98, 24);
  beam.lineTo(98, 36);
  beam.lineTo(56, 46);
  beam.closeSubpath();
  p.fillPath(beam, Qt::white);
  return img;
}

QImage Camera() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  QPainterPath body = RoundRect(8, 36, 112, 76, 12);
  body.addRoundedRect(QRectF(42, 22, 44, 22), 6, 6);
  // The hump overlaps the body between y = 36 and 44. Merging the two removes the inner outline
  // and stops odd-even filling from leaving a hole there.
  body = body.simplified();
  Body(p, body, QColor(74, 80, 90));
  p.setBrush(QColor(40, 44, 50));
  p.setPen(QPen(QColor(180, 186, 194), 4));
  p.drawEllipse(QPointF(64, 74), 28, 28);
  QRadialGradient lens(QPointF(56, 66), 24);
  lens.setColorAt(0, QColor(120, 170, 230));
  lens.setColorAt(1, QColor(20, 40, 80));
  p.setBrush(lens);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(64, 74), 18, 18);
  p.setBrush(kAmber);
  p.drawRoundedRect(QRectF(94, 46, 14, 8), 2, 2);
  return img;
}

QImage Office() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Page(p, 20, 8, 82, 112, false);
  p.setPen(QPen(QColor(185, 192, 200), 3, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(30, 38 + i * 10), QPointF(82, 38 + i * 10));
  const QColor bars[] = {kBlue, kGreen, kAmber, kRed};
  const int heights[] = {24, 38, 30, 46};
  for (int i = 0; i < 4; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(bars[i]);
    p.drawRect(QRectF(32 + i * 15, 110 - heights[i], 11, heights[i]));
  }
  return img;
}

QImage Movie() {
  QImage img = Blank(128, 128);
  Painter p(&img);
  Body(p, RoundRect(12, 50, 104, 64, 6), QColor(55, 60, 70));
  QPainterPath clap;
  clap.moveTo(12, 46);
  clap.lineTo(110, 26);
  clap.lineTo(114, 42);
  clap.lineTo(16, 62);
  clap.closeSubpath();
  Body(p, clap, QColor(55, 60, 70));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 4; ++i) {
    QPainterPath stripe;
    const qreal x = 24 + i * 24;
    // Subtracting a fifth of the distance from x = 12 follows the slope of the clapper, which
    // rises 20 over 98. The stripe at x = 96 is thus raised by 16.8.
    stripe.moveTo(x, 46 - (x - 12) * 0.2);
    stripe.lineTo(x + 10, 44 - (x - 12) * 0.2);
    stripe.lineTo(x + 16, 58 - (x - 12) * 0.2);
    stripe.lineTo(x + 6, 60 - (x - 12) * 0.2);
    stripe.closeSubpath();
    p.fillPath(stripe, Qt::white);
  }
  QPainterPath play;
  play.moveTo(54, 68);
  play.lineTo(80, 82);
  play.lineTo(54, 96);
  play.closeSubpath();
  p.fillPath(play, kAmber);
  return img;
}

QImage SidePanel(bool left) {
  QImage img = Blank(95, 128);
  Painter p(&img);
  QLinearGradient g(0, 0, 0, 128);
  g.setColorAt(0, left ? QColor(226, 238, 248) : QColor(232, 244, 236));
  g.setColorAt(1, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 91, 124), 12, 12);
  if (left) {
    Body(p, RoundRect(22, 22, 50, 78, 9), kBlue);
    Gloss(p, QRectF(27, 26, 40, 16));
    p.setBrush(QColor(120, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(47, 90), 3, 3);
  } else {
    const QColor c[] = {kAmber, kGreen, kBlue};
    // Each card is 10 right of and 22 below the one before and partly covers it, so the blue one
    // ends up in front.
    for (int i = 0; i < 3; ++i) Body(p, RoundRect(18 + i * 10, 20 + i * 22, 44, 54, 7), c[i]);
  }
  return img;
}

// ---- the usage bar: 30 x 20 caps and a 10 x 20 middle ----

QPainterPath BarShape(int piece) {  // 0 left, 1 middle, 2 right
  QPainterPath path;
  // The radius is half the height, which makes each cap's outer end a full half circle.
  const qreal top = 3, h = 14, r = 7;
  if (piece == 1) {
    path.addRect(QRectF(0, top, 10, h));
  } else if (piece == 0) {
    // The shape runs on to x = 42 and is clipped at 30, so only its left end is round and the cut
    // edge meets the middle piece squarely.
    path.addRoundedRect(QRectF(2, top, 40, h), r, r);  // cut at the right edge
    QPainterPath clip;
    clip.addRect(QRectF(0, 0, 30, 20));
    path = path.intersected(clip);
  } else {
    // The mirror case: the shape runs from -12 to 28, and the clip removes its round left end.
    path.addRoundedRect(QRectF(-12, top, 40, h), r, r);
    QPainterPath clip;
    clip.addRect(QRectF(0, 0, 30, 20));
    path = path.intersected(clip);
  }
  return path;
}

QImage BarPiece(int piece, QColor base) {
  QImage img = Blank(piece == 1 ? 10 : 30, 20);
  Painter p(&img);
  p.setRenderHint(QPainter::Antialiasing, piece != 1);
  // The gradient covers y = 3 to 17, the same span as BarShape, so the full range of tones falls
  // within the visible bar.
  QLinearGradient g(0, 3, 0, 17);
  g.setColorAt(0, base.lighter(150));
  g.setColorAt(0.5, base);
  g.setColorAt(1, base.darker(130));
  p.fillRect(img.rect(), g);  // the mask gives the shape
  return img;
}

// MaskOf reads only the transparency, so black is an arbitrary choice. One mask serves both the
// green and the grey version of a piece.
QImage BarMask(int piece) {
  QImage img = Blank(piece == 1 ? 10 : 30, 20);
  Painter p(&img);
  p.fillPath(BarShape(piece), Qt::black);
  return img;
}

QImage Strip() {
  QImage img = Blank(32, 28);
  Painter p(&img);
  QLinearGradient g(0, 0, 0, 28);
  g.setColorAt(0, QColor(246, 248, 250));
  g.setColorAt(1, QColor(214, 220, 227));
  p.fillRect(img.rect(), g);
  p.setPen(QColor(255, 255, 255));
  p.drawLine(0, 0, 31, 0);
  p.setPen(QColor(176, 184, 194));
  p.drawLine(0, 27, 31, 27);
  return img;
}

QImage Tile(bool down) {
  QImage img = Blank(100, 100);
  Painter p(&img);
  QLinearGradient g(0, 0, 0, 100);
  g.setColorAt(0, down ? QColor(228, 241, 252) : QColor(255, 255, 255));
  g.setColorAt(1, down ? QColor(194, 221, 245) : QColor(236, 239, 243));
  p.fillRect(img.rect(), g);
  p.setPen(QPen(down ? QColor(110, 160, 215) : QColor(210, 215, 222), down ? 2 : 1));
  p.setBrush(Qt::NoBrush);
  // The outline is inset by 1 so that the pen of width 2, used when down is set, stays inside the
  // picture.
  p.drawRect(QRectF(1, 1, 98, 98));
  return img;
}

QImage Fade() {
  QImage img(64, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y) {
    // Multiplying before dividing keeps the integer steps even: row 0 gives 130, row 15 gives 190
    // and row 31 gives 255.
    const int grey = 130 + (255 - 130) * y / 31;
    for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(grey, grey, grey));
  }
  return img;
}

// Drive-tree connectors, 16 x 48: 0 top, 1 middle, 2 bottom.
QImage Connector(int kind) {
  QImage img = Blank(16, 48);
  Painter p(&img);
  p.setPen(QPen(QColor(150, 158, 168), 2, Qt::SolidLine, Qt::FlatCap));
  if (kind == 0) {
    p.drawLine(QPointF(8, 24), QPointF(8, 48));
    p.setBrush(QColor(150, 158, 168));
    p.drawEllipse(QPointF(8, 24), 3, 3);
  } else {
    // The line touches the top edge, and for kind 1 the bottom edge too, so connectors stacked
    // vertically join up. Kind 2 stops at the branch, halfway down.
    p.drawLine(QPointF(8, 0), QPointF(8, kind == 1 ? 48 : 24));
    p.drawLine(QPointF(8, 24), QPointF(16, 24));
  }
  return img;
}

QImage Badge(bool tick) {
  QImage img = Blank(48, 48);
  Painter p(&img);
  Body(p, Circle(24, 23, 20), tick ? kGreen : QColor(170, 176, 184), 1.5);
  p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (tick) {
    QPainterPath t;
    t.moveTo(14, 24);
    t.lineTo(21, 31);
    t.lineTo(34, 16);
    p.drawPath(t);
  } else {
    p.drawLine(QPointF(16, 15), QPointF(32, 31));
    p.drawLine(QPointF(32, 15), QPointF(16, 31));
  }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: glm_artwork OUTPUT_FOLDER\n");
    return 2;
  }
  gOut = QString::fromLocal8Bit(argv[1]);

  // The mask's number may be lower or higher than the image's, as here and for Optical, so the
  // argument order must be kept when a picture is added.
  Masked(Alert(), 169, 168);
  Masked(Logo(true), 173, 170);
  Masked(Optical(), 171, 172);
  Masked(Undelete(), 175, 174);
  Masked(Logo(false), 177, 176);
  Masked(Expert(), 180, 181);
  Masked(FileStack(), 189, 188);
  Masked(Music(), 183, 182);
  Masked(Camera(), 191, 190);
  Masked(Office(), 185, 184);
  Masked(Movie(), 187, 186);
  // These have no mask, so their rounded corners come out white.
  Write(OverWhite(SidePanel(true)), 192);
  Write(OverWhite(SidePanel(false)), 193);

  // Each piece is written in green and grey and followed by the mask the two share.
  Write(OverWhite(BarPiece(0, kGreen)), 203);
  Write(OverWhite(BarPiece(0, kSteel)), 200);
  Write(MaskOf(BarMask(0)), 197);
  Write(OverWhite(BarPiece(1, kGreen)), 204);
  Write(OverWhite(BarPiece(1, kSteel)), 201);
  Write(MaskOf(BarMask(1)), 198);
  Write(OverWhite(BarPiece(2, kGreen)), 202);
  Write(OverWhite(BarPiece(2, kSteel)), 199);
  Write(MaskOf(BarMask(2)), 196);

  Write(OverWhite(Strip()), 205);
  Write(OverWhite(Tile(false)), 207);
  Write(OverWhite(Tile(true)), 206);
  Write(Fade(), 208);
  Masked(Connector(0), 211, 210);
  Masked(Connector(1), 209, 212);
  Masked(Connector(2), 214, 213);

  // Drawn through ExternalMask, so it keeps the external drive's outline.
  Write(OverWhite(ExternalDrive(QColor(160, 166, 174), QColor(110, 116, 124))), 215);
  Masked(Removable(), 218, 219);
  Masked(Badge(true), 221, 220);
  Masked(Badge(false), 223, 222);
  Masked(Document(), 224, 225);
  Masked(InternalDrive(kSteel), 227, 226);
  Masked(MountedImage(), 229, 228);
  Masked(Folder(), 231, 232);
  Masked(ExternalDrive(kBlue, QColor(110, 230, 120)), 234, 233);

  std::printf("artwork: %d pictures in %s\n", gWritten, argv[1]);
  // The total counts files, with a masked picture counting as two. Adding or removing a picture
  // means changing 60 too, or the tool reports failure.
  return gWritten == 60 ? 0 : 1;
}
