/*
 * Decodes one picture, PDF page or media file into a RenderResult and carries request and result
 * between two processes. RenderArguments is read back by RenderWorkerMain, and EncodeResult by
 * DecodeResult, so each pair must change together. In the child, RenderWorkerMain sets the limits,
 * rebuilds the request, lets Render choose the decoder and writes the encoded result to standard
 * output. A file that does not decode still gives a result, with ok false and a reason.
 */
#include "render_worker.h"

#include <fcntl.h>
#include <poppler-qt6.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAudioOutput>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

#include "fit_label.h"

namespace glimpsery {

namespace {

constexpr quint32 kMagic = 0x476c6d52;  // "GlmR"
constexpr int kAllocationLimitMiB = 256;
// 4 GiB. The cast comes before the shift because 4 << 30 overflows a 32-bit int.
constexpr rlim_t kAddressSpace = rlim_t(4) << 30;
constexpr int kFrameWaitMs = 5000;

// RenderWorkerMain compares against these words and takes any word but "pdf" and "media" for a
// picture, so a new kind needs a change there too.
const char* KindWord(RenderKind kind) {
  switch (kind) {
    case RenderKind::Picture:
      return "picture";
    case RenderKind::PdfPage:
      return "pdf";
    case RenderKind::Media:
      return "media";
  }
  return "";
}

RenderResult Failed(const QString& reason) {
  RenderResult r;
  r.reason = reason;
  return r;
}

// The file itself, never through a link, and only a regular file.
std::unique_ptr<QFile> OpenRegular(const QString& path) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; fstat then turns away
  // whatever is not a regular file.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto file = std::make_unique<QFile>();
  // From a successful open on, the QFile owns the descriptor and closes it; until then each
  // failing path has to close it here.
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
  return file;
}

QImage Fitted(const QImage& image, QSize box) {
  // FitWithin has settled both sides already, hence IgnoreAspectRatio below.
  const QSize size = FitWithin(image.size(), box);
  return size == image.size() ? image
                              : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

RenderResult RenderPicture(QFile& file, QSize box) {
  QImageReader reader(&file);
  reader.setAllocationLimit(kAllocationLimitMiB);  // a forged size in a damaged header
  reader.setAutoTransform(true);
  // The size comes from the header, before any pixels are decoded, so a large picture can be
  // decoded straight to the fitted size. It is invalid if the format cannot tell; then the picture
  // is read in full and shrunk at the end.
  const QSize full = reader.size();
  if (const QSize fitted = FitWithin(full, box); fitted.isValid() && fitted != full)
    reader.setScaledSize(fitted);
  QImage image = reader.read();
  if (image.isNull()) return Failed(reader.errorString());
  RenderResult r;
  r.ok = true;
  r.fullSize = full.isValid() ? full : image.size();
  // Fitted once more because the orientation is applied after scaling: a picture given a quarter
  // turn has its sides swapped and may no longer fit the box.
  r.image = Fitted(image, box);
  return r;
}

RenderResult RenderPdfPage(QFile& file, int page, QSize box) {
  std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(&file);
  if (!doc) return Failed("The document cannot be read.");
  if (doc->isLocked()) return Failed("The document is protected by a password.");
  RenderResult r;
  r.pageCount = doc->numPages();
  if (r.pageCount <= 0) return Failed("The document has no pages.");
  // A page number out of range shows the nearest page: 12 in a document of 5 pages becomes 4, the
  // last one counting from 0.
  page = std::clamp(page, 0, r.pageCount - 1);
  std::unique_ptr<Poppler::Page> p = doc->page(page);
  if (!p) return Failed("The page cannot be read.");
  const QSizeF points = p->pageSizeF();
  if (points.width() <= 0 || points.height() <= 0) return Failed("The page has no size.");
  // The resolution that fits the page into the box, within sensible bounds.
  const double scale = std::min(box.width() / points.width(), box.height() / points.height());
  // A point is 1/72 inch, so 72 dpi draws one pixel per point. A page of 612 x 792 points in a box
  // of 1024 x 768 has the scale min(1.67, 0.97) = 0.97, which gives about 70 dpi and a height of
  // 768 pixels. Where the lower bound of 1 dpi makes the image larger than the box, Fitted shrinks
  // it.
  const double dpi = std::clamp(72.0 * scale, 1.0, 600.0);
  doc->setRenderHint(Poppler::Document::Antialiasing);
  doc->setRenderHint(Poppler::Document::TextAntialiasing);
  const QImage image = p->renderToImage(dpi, dpi);
  if (image.isNull()) return Failed("The page cannot be drawn.");
  r.ok = true;
  r.fullSize = points.toSize();
  r.image = Fitted(image, box);
  return r;
}

// Loads the media to its duration and, for video, its first frame.
RenderResult ProbeMedia(const QString& path, QSize box, int waitMs) {
  QAudioOutput audio;
  QVideoSink sink;
  // Declared after the audio output and the sink, so that it is destroyed before them.
  QMediaPlayer player;
  player.setAudioOutput(&audio);  // without one the sound stream stays unlinked
  player.setVideoSink(&sink);
  QEventLoop loop;
  RenderResult r;
  bool loaded = false;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame& frame) {
    // Only the first frame that gives an image is kept. It may come before or after LoadedMedia;
    // for a video, whichever comes second ends the loop.
    if (!r.image.isNull() || !frame.isValid()) return;
    r.image = Fitted(frame.toImage(), box);
    r.fullSize = frame.size();
    if (loaded) loop.quit();
  });
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop,
                   [&](QMediaPlayer::MediaStatus status) {
                     if (status == QMediaPlayer::InvalidMedia) {
                       r.reason = "The file cannot be played.";
                       loop.quit();
                     } else if (status == QMediaPlayer::LoadedMedia && !loaded) {
                       loaded = true;
                       r.hasVideo = player.hasVideo();
                       if (!r.hasVideo || !r.image.isNull()) {
                         loop.quit();
                       } else {
                         player.pause();  // shows the first frame
                         // A video whose pictures do not decode plays its sound.
                         QTimer::singleShot(kFrameWaitMs, &loop, [&] { loop.quit(); });
                       }
                     }
                   });
  QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop,
                   [&](QMediaPlayer::Error, const QString& text) {
                     r.reason = text.isEmpty() ? "The file cannot be played." : text;
                     loop.quit();
                   });
  // Bounds the whole probe, the wait for a frame included. Render passes (20 - 2) * 1000 = 18000
  // ms, which leaves the child time to send its reason.
  QTimer::singleShot(waitMs, &loop, [&] { loop.quit(); });
  // Set from inside the loop, so that an answer given at once ends it too.
  QTimer::singleShot(0, &loop, [&] { player.setSource(QUrl::fromLocalFile(path)); });
  loop.exec();
  // A duration counts as loaded, a missing first frame does not fail a video.
  r.durationMs = player.duration();
  // A video without a decoded frame passes with a null image; sound passes only with a duration
  // above 0.
  if (loaded && r.reason.isEmpty() && (r.durationMs > 0 || r.hasVideo)) {
    r.ok = true;
    return r;
  }
  if (r.reason.isEmpty())
    r.reason = loaded ? "The file has no length." : "The file took too long to load.";
  r.ok = false;
  r.image = {};
  return r;
}

}  // namespace

QStringList RenderArguments(const RenderRequest& request) {
  return {kRenderOption,
          KindWord(request.kind),
          request.path,
          QString::number(request.page),
          QString::number(request.box.width()),
          QString::number(request.box.height())};
}

RenderResult Render(const RenderRequest& request) {
  if (request.box.isEmpty()) return Failed("Nothing to draw into.");
  const auto file = OpenRegular(request.path);
  if (!file) return Failed("The file cannot be opened.");
  // The player opens the path itself; the check above still refuses links.
  if (request.kind == RenderKind::Media)
    return ProbeMedia(request.path, request.box, (kWorkerSeconds - 2) * 1000);
  return request.kind == RenderKind::PdfPage ? RenderPdfPage(*file, request.page, request.box)
                                             : RenderPicture(*file, request.box);
}

QByteArray EncodeResult(const RenderResult& r) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // DecodeResult reads the fields in exactly this order. The page count goes out as qint32 to fix
  // its width in the stream.
  out << kMagic << r.ok << r.reason << r.image << r.fullSize << qint32(r.pageCount) << r.durationMs
      << r.hasVideo;
  return bytes;
}

std::optional<RenderResult> DecodeResult(const QByteArray& bytes) {
  QDataStream in(bytes);
  quint32 magic = 0;
  qint32 pages = 0;
  RenderResult r;
  in >> magic;
  if (magic != kMagic) return std::nullopt;
  in >> r.ok >> r.reason >> r.image >> r.fullSize >> pages >> r.durationMs >> r.hasVideo;
  // A stream that ends early sets the status, so a half-written answer is dropped whole instead of
  // being shown with default values.
  if (in.status() != QDataStream::Ok) return std::nullopt;
  r.pageCount = pages;
  return r;
}

int RenderWorkerMain(int argc, char** argv) {
  // The program, kRenderOption and the five values that follow it in RenderArguments.
  if (argc != 7) return 2;
  // Bounds for a decoder gone wrong; the window's deadline is the last word.
  const rlimit space{kAddressSpace, kAddressSpace};
  ::setrlimit(RLIMIT_AS, &space);
  // Counts processor time, not elapsed time: a decoder that merely waits is not stopped by this,
  // but by the deadline of RenderJob.
  const rlimit cpu{rlim_t(kWorkerSeconds), rlim_t(kWorkerSeconds)};
  ::setrlimit(RLIMIT_CPU, &cpu);
  const rlimit core{0, 0};
  ::setrlimit(RLIMIT_CORE, &core);
  // Has to be set before the application object exists, which picks its platform then; "offscreen"
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees the program name alone and does not take the request's arguments for its own options.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  RenderRequest request;
  const QString kind = QString::fromLocal8Bit(argv[2]);
  request.kind = kind == "pdf"     ? RenderKind::PdfPage
                 : kind == "media" ? RenderKind::Media
                                   : RenderKind::Picture;
  request.path = QFile::decodeName(argv[3]);
  request.page = QString::fromLocal8Bit(argv[4]).toInt();
  // Text that is not a number becomes 0, which makes the box empty, and Render refuses it.
  request.box =
      QSize(QString::fromLocal8Bit(argv[5]).toInt(), QString::fromLocal8Bit(argv[6]).toInt())
          .boundedTo(QSize(4096, 4096));
  const QByteArray bytes = EncodeResult(Render(request));
  // A pipe may take only part of the bytes at a time, so the rest is offered again from where the
  // last write ended.
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done,
                              static_cast<std::size_t>(bytes.size() - done));
    if (n <= 0) return 1;
    done += n;
  }
  return 0;
}

}  // namespace glimpsery
