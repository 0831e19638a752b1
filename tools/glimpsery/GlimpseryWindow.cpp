/*
 * Loads a file's first bytes and kind, then chooses a page of a widget stack for it. Text and hex
 * pages are filled at once, while pictures, PDF pages and recordings go through StartRender and
 * come back in Rendered. content_.kind is what the file was judged to be and kind_ is what is on
 * screen, so the two differ while a first decoding runs or after it failed. A new file or page
 * drops the old job before starting another, and content_ stays in memory so that a failed
 * decoding can fall back to its bytes.
 */
#include "GlimpseryWindow.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "fit_label.h"
#include "media_view.h"
#include "render_job.h"

using glimpsery::ContentKind;
using glimpsery::RenderKind;

namespace {

// Sent with each decoding request. FitLabel does not enlarge, so a window larger than this shows
// margins around the picture rather than a blown-up one.
constexpr QSize kImageBox(1024, 768);

// The C locale keeps the number's form independent of the user's language settings.
QString SizeText(std::int64_t bytes) {
  return QLocale::c().toString(static_cast<qlonglong>(bytes)) + " bytes";
}

// "/a/b.png" gives "b.png"; a path without a slash is returned whole.
QString FileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// " (first N bytes shown)" when only the start of the file was read.
QString ShownPart(const glimpsery::PreviewContent& content) {
  if (!content.truncated) return {};
  return " (first " + SizeText(static_cast<std::int64_t>(content.bytes.size())) + " shown)";
}

QString Dimensions(QSize size) {
  return QString::number(size.width()) + " x " + QString::number(size.height());
}

}  // namespace

// Every widget here ends up with a Qt parent, so Qt deletes them with the window and the raw
// member pointers need no cleanup. The stack has six pages, and BodyText and Image tell them apart
// by comparing the current widget with these members.
GlimpseryWindow::GlimpseryWindow(QWidget* parent)
    : QWidget(parent), renderProgram_(QCoreApplication::applicationFilePath()) {
  setWindowTitle("Glimpsery");
  resize(720, 540);
  auto* layout = new QVBoxLayout(this);
  header_ = new QLabel(this);
  header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(header_);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);

  image_ = new FitLabel(stack_);
  stack_->addWidget(image_);

  pdf_ = new QWidget(stack_);
  auto* pdfLayout = new QVBoxLayout(pdf_);
  pdfLayout->setContentsMargins(0, 0, 0, 0);
  page_image_ = new FitLabel(pdf_);
  pdfLayout->addWidget(page_image_, 1);
  auto* pages = new QHBoxLayout;
  previous_ = new QPushButton("Previous Page", pdf_);
  page_label_ = new QLabel(pdf_);
  page_label_->setAlignment(Qt::AlignCenter);
  next_ = new QPushButton("Next Page", pdf_);
  pages->addWidget(previous_);
  pages->addWidget(page_label_, 1);
  pages->addWidget(next_);
  pdfLayout->addLayout(pages);
  // Both buttons can pass a page outside the document, since ShowPage does the range check.
  connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  stack_->addWidget(pdf_);

  text_ = new QPlainTextEdit(stack_);
  text_->setReadOnly(true);
  stack_->addWidget(text_);

  hex_page_ = new QWidget(stack_);
  auto* hexLayout = new QVBoxLayout(hex_page_);
  hexLayout->setContentsMargins(0, 0, 0, 0);
  reason_ = new QLabel(hex_page_);
  reason_->setWordWrap(true);
  hexLayout->addWidget(reason_);
  hex_ = new QPlainTextEdit(hex_page_);
  hex_->setReadOnly(true);
  hex_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  hex_->setLineWrapMode(QPlainTextEdit::NoWrap);
  hexLayout->addWidget(hex_, 1);
  stack_->addWidget(hex_page_);

  notice_ = new QLabel(stack_);
  notice_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(notice_);
  media_ = new MediaView(stack_);
  stack_->addWidget(media_);
  // This has to come last, because it uses the header, notice, media view and stack made above.
  ShowNothing();
}

// Defined here and not in the header, where RenderJob is only declared: unique_ptr needs the
// complete type to delete it.
GlimpseryWindow::~GlimpseryWindow() = default;

// Clearing the media view also ends any playback, and a kind_ of Missing makes ShowPage refuse to
// act on an earlier PDF.
void GlimpseryWindow::ShowNothing() {
  job_.reset();
  busy_ = false;
  media_->Clear();
  kind_ = ContentKind::Missing;
  header_->setText("No file to show.");
  notice_->setText("There is no file to show.");
  stack_->setCurrentWidget(notice_);
}

// The bytes are read before this returns; only decoding is left for later. The running job and the
// player are dropped first, while content_ still belongs to the old file.
void GlimpseryWindow::ShowFile(const std::string& path) {
  job_.reset();
  busy_ = false;
  media_->Clear();
  content_ = glimpsery::LoadPreview(path);
  name_ = FileName(path);
  setWindowTitle(name_ + " - Glimpsery");
  page_ = pageCount_ = 0;
  const QString described = name_ + "  -  " + QString::fromStdString(content_.description) + ", " +
                            SizeText(content_.size);
  switch (content_.kind) {
    case ContentKind::Missing:
      kind_ = ContentKind::Missing;
      header_->setText(name_);
      notice_->setText("This file cannot be opened.");
      stack_->setCurrentWidget(notice_);
      Shown();
      return;
    case ContentKind::Image:
    case ContentKind::Pdf:
    case ContentKind::Audio:
    case ContentKind::Video:
      // kind_ stays Missing until a result arrives. This blocks page turns meanwhile, and lets
      // Rendered tell a failed first PDF page, which falls back to bytes, from a failed later one,
      // which keeps the document.
      kind_ = ContentKind::Missing;
      header_->setText(described);
      notice_->setText("Preparing the preview...");
      stack_->setCurrentWidget(notice_);
      // Audio and video share one render kind, as the result itself tells whether there is a
      // picture. The page number matters only for a PDF, which starts at its first page, 0.
      StartRender(content_.kind == ContentKind::Image ? RenderKind::Picture
                  : content_.kind == ContentKind::Pdf ? RenderKind::PdfPage
                                                      : RenderKind::Media,
                  0);
      return;
    case ContentKind::Text:
      kind_ = ContentKind::Text;
      header_->setText(described + ShownPart(content_));
      text_->setPlainText(
          QString::fromUtf8(content_.bytes.data(), static_cast<qsizetype>(content_.bytes.size())));
      stack_->setCurrentWidget(text_);
      Shown();
      return;
    case ContentKind::Binary:
      // An empty reason means the bytes are the intended view, so no "(damaged)" is added.
      ShowBytes({});
      Shown();
      return;
  }
}

void GlimpseryWindow::ShowPage(int page) {
  // Pages count from 0, so a 3-page document accepts 0 to 2. Asking for the page already shown
  // does nothing, and requests made while one is being decoded are dropped, not queued.
  if (kind_ != ContentKind::Pdf || page < 0 || page >= pageCount_ || page == page_ || busy_) return;
  StartRender(RenderKind::PdfPage, page);
}

void GlimpseryWindow::StartRender(RenderKind kind, int page) {
  glimpsery::RenderRequest request;
  request.kind = kind;
  request.path = QString::fromStdString(content_.path);
  request.page = page;
  // Kept apart from page_, which changes only once the page has been drawn; a failure thus leaves
  // page_ matching the picture on screen.
  requested_ = page;
  request.box = kImageBox;
  busy_ = true;
  // Both buttons stay off during decoding. ShowPageControls turns them on again for a PDF, after
  // success or failure alike.
  previous_->setEnabled(false);
  next_->setEnabled(false);
  // Assigning alone would build the new job before destroying the old one; the reset makes sure
  // that two never exist together.
  job_.reset();
  job_ = std::make_unique<glimpsery::RenderJob>(
      renderProgram_, request, [this](const glimpsery::RenderResult& r) { Rendered(r); },
      deadlineMs_);
}

// Runs as the job's callback, so job_ is left in place and busy_ alone marks the end of the work.
void GlimpseryWindow::Rendered(const glimpsery::RenderResult& r) {
  busy_ = false;
  const QString kind = QString::fromStdString(content_.description);
  const QString size = SizeText(content_.size);
  const bool wasPdf = kind_ == ContentKind::Pdf;
  // A picture or PDF page without an image counts as failed, even with r.ok set. A recording may
  // lack one, since sound alone has no frame.
  const bool drawn = content_.kind == ContentKind::Image || content_.kind == ContentKind::Pdf;
  if (!r.ok || (drawn && r.image.isNull())) {
    if (wasPdf) {
      // A later page that does not draw: the document stays, with the reason.
      ShowPageControls(" - " + r.reason);
      return;
    }
    // The bytes read by LoadPreview are still in content_, so the fallback needs no second read of
    // the file.
    ShowBytes(r.reason);
    Shown();
    return;
  }
  switch (content_.kind) {
    case ContentKind::Image:
      kind_ = ContentKind::Image;
      image_->SetImage(r.image);
      header_->setText(name_ + "  -  " + kind + ", " + Dimensions(r.fullSize) + ", " + size);
      stack_->setCurrentWidget(image_);
      break;
    case ContentKind::Pdf:
      kind_ = ContentKind::Pdf;
      pageCount_ = r.pageCount;
      // A request past the end is pulled back: index 7 in a 5-page document becomes 4, the last
      // page.
      page_ = std::clamp(requested_, 0, pageCount_ - 1);
      page_image_->SetImage(r.image);
      header_->setText(
          name_ + "  -  " + kind + ", " +
          (pageCount_ == 1 ? QString("1 page") : QString::number(pageCount_) + " pages") + ", " +
          size);
      ShowPageControls({});
      stack_->setCurrentWidget(pdf_);
      break;
    default: {
      // The result decides here, not the file's type: a file typed as video that yields no frame
      // is shown as audio, without dimensions in the header.
      const bool video = r.hasVideo && !r.image.isNull();
      kind_ = video ? ContentKind::Video : ContentKind::Audio;
      media_->Show(QString::fromStdString(content_.path), video ? r.image : QImage(), r.durationMs);
      header_->setText(name_ + "  -  " + kind + ", " +
                       (video ? Dimensions(r.fullSize) + ", " : QString()) +
                       MediaTime(r.durationMs) + ", " + size);
      stack_->setCurrentWidget(media_);
      break;
    }
  }
  Shown();
}

void GlimpseryWindow::ShowPageControls(const QString& note) {
  // The label counts from 1 and page_ from 0. With page_ 0 of 3 it reads "Page 1 of 3", Previous
  // is off and Next is on, because 1 < 3.
  page_label_->setText("Page " + QString::number(page_ + 1) + " of " + QString::number(pageCount_) +
                       note);
  previous_->setEnabled(page_ > 0);
  next_->setEnabled(page_ + 1 < pageCount_);
}

void GlimpseryWindow::ShowBytes(const QString& reason) {
  kind_ = ContentKind::Binary;
  std::string description = content_.description;
  // A reason is given only after a failed decoding, so the header then names the expected type
  // with "(damaged)" after it.
  if (!reason.isEmpty()) description += " (damaged)";
  header_->setText(name_ + "  -  " + QString::fromStdString(description) + ", " +
                   SizeText(content_.size) + ShownPart(content_));
  reason_->setText(reason.isEmpty() ? QString() : "It cannot be shown: " + reason);
  reason_->setVisible(!reason.isEmpty());
  hex_->setPlainText(QString::fromLatin1(glimpsery::HexView(content_.bytes)));
  stack_->setCurrentWidget(hex_page_);
}

void GlimpseryWindow::Shown() {
  // Calling an empty std::function throws, so an unset handler is skipped.
  if (onShown) onShown();
}

QString GlimpseryWindow::HeaderText() const {
  return header_->text();
}

// The picture and media pages have no body text of their own and fall through to the notice's last
// text.
QString GlimpseryWindow::BodyText() const {
  if (stack_->currentWidget() == text_) return text_->toPlainText();
  if (stack_->currentWidget() == hex_page_) return hex_->toPlainText();
  if (stack_->currentWidget() == pdf_) return page_label_->text();
  return notice_->text();
}

QString GlimpseryWindow::ReasonText() const {
  return stack_->currentWidget() == hex_page_ ? reason_->text() : QString();
}

QImage GlimpseryWindow::Image() const {
  if (stack_->currentWidget() == pdf_) return page_image_->Image();
  if (stack_->currentWidget() == media_) return media_->Frame();
  return image_->Image();
}

QSize GlimpseryWindow::ImageSize() const {
  return Image().size();
}

// Measures the pixmap after FitLabel has scaled it, whereas ImageSize measures the picture before
// scaling.
QSize GlimpseryWindow::ShownImageSize() const {
  const FitLabel* label = stack_->currentWidget() == pdf_ ? page_image_ : image_;
  return label->pixmap().size();
}
