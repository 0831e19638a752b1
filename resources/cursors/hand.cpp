// Draws the pointing-hand cursor: a 64 x 64 picture whose index finger tip
// sits at the centre, the cursor's hot spot. Usage: glm_cursor OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: glm_cursor OUTPUT.png\n");
    return 2;
  }
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(32, 32);  // the tip of the index finger
  QPainterPath hand;
  // Index finger, pointing up.
  hand.addRoundedRect(QRectF(-3, 0, 7, 16), 3.5, 3.5);
  // Folded fingers and the palm.
  hand.addRoundedRect(QRectF(3, 9, 6, 10), 3, 3);
  hand.addRoundedRect(QRectF(8, 10, 6, 10), 3, 3);
  hand.addRoundedRect(QRectF(13, 11, 5, 9), 2.5, 2.5);
  hand.addRoundedRect(QRectF(-3, 14, 21, 13), 5, 5);
  // Thumb.
  QPainterPath thumb;
  thumb.moveTo(-3, 15);
  thumb.cubicTo(-8, 12, -11, 15, -8, 19);
  thumb.lineTo(-2, 25);
  thumb.closeSubpath();
  hand.addPath(thumb);
  hand = hand.simplified();
  p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(hand);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.drawLine(QPointF(3.5, 13), QPointF(3.5, 18));
  p.drawLine(QPointF(8.5, 13), QPointF(8.5, 19));
  p.drawLine(QPointF(13.5, 14), QPointF(13.5, 19));
  p.end();
  if (!img.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "glm_cursor: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
