// Sets the user guide (a small HTML document) into an A4 PDF; its pictures
// are read from PICTURES (the folder glm_helpshots drew them into).
// Usage: glm_helpgen INPUT.html OUTPUT.pdf [PICTURES]
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

// Reads the HTML before creating the PDF, so an unreadable input leaves no output behind, then
// lays it out as one text document and prints it. Exit codes are 2 for wrong arguments and 1 for
// failure.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: glm_helpgen INPUT.html OUTPUT.pdf [PICTURES]\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "glm_helpgen: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString html = QString::fromUtf8(in.readAll());

  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  pdf.setTitle("Gleanmaster Help");
  pdf.setCreator("Gleanmaster");
  pdf.setResolution(96);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));

  QTextDocument doc;
  // The style sheet applies only to HTML set afterwards, so it must precede setHtml.
  doc.setDefaultStyleSheet(
      "body { font-size: 11pt; } h1 { font-size: 22pt; color: #1f6f78; }"
      " h2 { font-size: 14pt; color: #1f6f78; margin-top: 14px; }"
      " td { padding: 3px 6px; } th { padding: 3px 6px; background: #e4eef2; }");
  // The closing slash makes relative picture names resolve inside the folder, not beside it.
  if (argc == 4) doc.setBaseUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[3]) + "/"));
  doc.setHtml(html);
  // An explicit page size makes print use this layout and the writer's margins, without adding its
  // own.
  doc.setPageSize(pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
  doc.print(&pdf);
  if (doc.pageCount() < 1) return 1;
  return 0;
}
