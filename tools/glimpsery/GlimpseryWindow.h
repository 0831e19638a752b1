#pragma once
// The preview window: one file at a time under a line with its name, kind
// and size. Pictures are scaled to fit, a PDF shows one page at a time, audio
// and video play, text shows as text and anything else as a hex view.
// Pictures, pages and recordings are decoded by a child process (see
// render_worker.h); one that does not decode shows as the hex view, with
// the reason.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "preview_content.h"
#include "render_worker.h"

class FitLabel;
class MediaView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace glimpsery {
class RenderJob;
}

class GlimpseryWindow : public QWidget {
 public:
  explicit GlimpseryWindow(QWidget* parent = nullptr);
  ~GlimpseryWindow() override;

  // The program started for decoding (by default this very program).
  void SetRenderProgram(const QString& program) { renderProgram_ = program; }
  // How long a decoding may take before the hex view is shown instead.
  void SetRenderDeadline(int ms) { deadlineMs_ = ms; }

  // Shows the file (a missing or unreadable one as a notice). Pictures,
  // pages and recordings appear once decoded; `onShown` runs then, and
  // at once for the other kinds.
  void ShowFile(const std::string& path);
  // Shows that the hand-off named nothing usable.
  void ShowNothing();
  std::function<void()> onShown;

  // PDF pages.
  void ShowPage(int page);
  int Page() const { return page_; }
  int PageCount() const { return pageCount_; }

  // What is shown, for tests.
  bool Busy() const { return job_ != nullptr && busy_; }
  glimpsery::ContentKind ShownKind() const { return kind_; }
  QString HeaderText() const;
  QString BodyText() const;
  // Why the hex view is shown instead of a decoded picture, page or recording.
  QString ReasonText() const;
  // The picture, page or frame as decoded (at most 1024 x 768), and as
  // shown now.
  QSize ImageSize() const;
  QSize ShownImageSize() const;
  QImage Image() const;
  MediaView* Media() const { return media_; }

 private:
  void StartRender(glimpsery::RenderKind kind, int page);
  void Rendered(const glimpsery::RenderResult& result);
  // "Page n of m" followed by `note`, and the buttons that can move.
  void ShowPageControls(const QString& note);
  void ShowBytes(const QString& reason);
  void Shown();

  QLabel* header_;
  QStackedWidget* stack_;
  FitLabel* image_;
  QWidget* pdf_;
  FitLabel* page_image_;
  QPushButton* previous_;
  QPushButton* next_;
  QLabel* page_label_;
  QPlainTextEdit* text_;
  QWidget* hex_page_;
  QLabel* reason_;
  QPlainTextEdit* hex_;
  QLabel* notice_;
  MediaView* media_;

  QString renderProgram_;
  int deadlineMs_ = (glimpsery::kWorkerSeconds + 10) * 1000;
  std::unique_ptr<glimpsery::RenderJob> job_;
  bool busy_ = false;
  glimpsery::PreviewContent content_;
  QString name_;
  glimpsery::ContentKind kind_ = glimpsery::ContentKind::Missing;
  int page_ = 0;
  int requested_ = 0;
  int pageCount_ = 0;
};
