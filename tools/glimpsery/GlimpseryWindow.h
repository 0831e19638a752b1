#pragma once
// The preview window: one file at a time, an image scaled to fit, text as
// text, anything else as a hex view, under a line with its name, size and
// kind.

#include <QWidget>
#include <string>

#include "preview_content.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

class GlimpseryWindow : public QWidget {
 public:
  explicit GlimpseryWindow(QWidget* parent = nullptr);

  // Shows the file (a missing or unreadable one as a notice).
  void ShowFile(const std::string& path);
  // Shows that the hand-off named nothing usable.
  void ShowNothing();

  // What is shown, for tests.
  glimpsery::ContentKind ShownKind() const { return kind_; }
  QString HeaderText() const;
  QString BodyText() const;
  // The picture as decoded (at most 1024 x 768), and as shown now.
  QSize ImageSize() const;
  QSize ShownImageSize() const;

 private:
  QLabel* header_;
  QStackedWidget* stack_;
  QLabel* image_;
  QPlainTextEdit* text_;
  QPlainTextEdit* hex_;
  QLabel* notice_;
  glimpsery::ContentKind kind_ = glimpsery::ContentKind::Missing;
};

// The largest size an image is shown at, keeping its proportions.
QSize FitWithin(QSize image, QSize box);
