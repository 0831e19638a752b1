#include "GlimpseryWindow.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

using glimpsery::ContentKind;

namespace {

constexpr QSize kImageBox(1024, 768);

// A picture scaled down to the room it has, proportions kept, never enlarged.
class FitLabel : public QLabel {
 public:
  void SetImage(const QImage& image) {
    image_ = image;
    Rescale();
  }
  QSize ImageSize() const { return image_.size(); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Rescale();
  }

 private:
  void Rescale() {
    if (image_.isNull()) {
      clear();
      return;
    }
    const QSize room = contentsRect().size();
    const QSize shown = FitWithin(image_.size(), room.isEmpty() ? image_.size() : room);
    setPixmap(QPixmap::fromImage(shown == image_.size() ? image_
                                                        : image_.scaled(shown, Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation)));
  }
  QImage image_;
};

QString SizeText(std::int64_t bytes) {
  return QLocale::c().toString(static_cast<qlonglong>(bytes)) + " bytes";
}

QString FileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

QSize FitWithin(QSize image, QSize box) {
  if (image.isEmpty()) return {};
  if (image.width() <= box.width() && image.height() <= box.height()) return image;
  return image.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

GlimpseryWindow::GlimpseryWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle("Glimpsery");
  resize(720, 540);
  auto* layout = new QVBoxLayout(this);
  header_ = new QLabel(this);
  header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(header_);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);

  auto* fit = new FitLabel;
  fit->setAlignment(Qt::AlignCenter);
  fit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  fit->setMinimumSize(1, 1);
  image_ = fit;
  stack_->addWidget(image_);

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  text_ = new QPlainTextEdit(stack_);
  text_->setReadOnly(true);
  stack_->addWidget(text_);
  hex_ = new QPlainTextEdit(stack_);
  hex_->setReadOnly(true);
  hex_->setFont(fixed);
  hex_->setLineWrapMode(QPlainTextEdit::NoWrap);
  stack_->addWidget(hex_);
  notice_ = new QLabel(stack_);
  notice_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(notice_);
  ShowNothing();
}

void GlimpseryWindow::ShowNothing() {
  kind_ = ContentKind::Missing;
  header_->setText("No file to show.");
  notice_->setText("There is no file to show.");
  stack_->setCurrentWidget(notice_);
}

void GlimpseryWindow::ShowFile(const std::string& path) {
  glimpsery::PreviewContent content = glimpsery::LoadPreview(path);
  const QString name = FileName(path);
  setWindowTitle(name + " - Glimpsery");
  if (content.kind == ContentKind::Missing) {
    kind_ = ContentKind::Missing;
    header_->setText(name);
    notice_->setText("This file cannot be opened.");
    stack_->setCurrentWidget(notice_);
    return;
  }
  if (content.kind == ContentKind::Image) {
    QByteArray data =
        QByteArray::fromRawData(content.bytes.data(), static_cast<qsizetype>(content.bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256);  // MiB: a forged size in a damaged header
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const QSize shown = FitWithin(full, kImageBox);
    if (shown.isValid() && shown != full) reader.setScaledSize(shown);
    const QImage picture = reader.read();
    if (!picture.isNull()) {
      kind_ = ContentKind::Image;
      static_cast<FitLabel*>(image_)->SetImage(picture);
      header_->setText(name + "  -  " + QString::fromStdString(content.description) + ", " +
                       QString::number(full.width()) + " x " + QString::number(full.height()) +
                       ", " + SizeText(content.size));
      stack_->setCurrentWidget(image_);
      return;
    }
    // An image that does not decode is shown by its bytes.
    content.kind = ContentKind::Binary;
    content.description += " (damaged)";
    if (content.bytes.size() > glimpsery::kMaxHexBytes) {
      content.bytes.resize(glimpsery::kMaxHexBytes);
      content.truncated = true;
    }
  }
  QString header =
      name + "  -  " + QString::fromStdString(content.description) + ", " + SizeText(content.size);
  if (content.truncated)
    header += " (first " + SizeText(static_cast<std::int64_t>(content.bytes.size())) + " shown)";
  header_->setText(header);
  if (content.kind == ContentKind::Text) {
    kind_ = ContentKind::Text;
    text_->setPlainText(
        QString::fromUtf8(content.bytes.data(), static_cast<qsizetype>(content.bytes.size())));
    stack_->setCurrentWidget(text_);
  } else {
    kind_ = ContentKind::Binary;
    hex_->setPlainText(QString::fromLatin1(glimpsery::HexView(content.bytes)));
    stack_->setCurrentWidget(hex_);
  }
}

QString GlimpseryWindow::HeaderText() const {
  return header_->text();
}

QString GlimpseryWindow::BodyText() const {
  if (stack_->currentWidget() == text_) return text_->toPlainText();
  if (stack_->currentWidget() == hex_) return hex_->toPlainText();
  return notice_->text();
}

QSize GlimpseryWindow::ImageSize() const {
  return static_cast<FitLabel*>(image_)->ImageSize();
}

QSize GlimpseryWindow::ShownImageSize() const {
  return image_->pixmap().size();
}
