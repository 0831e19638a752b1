#pragma once
// Decoding a found file's picture, PDF page or first video frame. Found files
// are often damaged, and a decoder that crashes or hangs on one must not take
// the preview with it: the window runs the decoding in a child process (the
// helper itself started with kRenderOption) under memory and time limits, and
// reads the result from its standard output.

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace glimpsery {

enum class RenderKind { Picture, PdfPage, Media };

struct RenderRequest {
  RenderKind kind = RenderKind::Picture;
  QString path;
  int page = 0;  // PDF pages count from 0
  QSize box{1024, 768};
};

struct RenderResult {
  bool ok = false;
  QString reason;         // why it failed, in words
  QImage image;           // fits the box; null for sound without pictures
  QSize fullSize;         // picture, page (in points) or video frame size
  int pageCount = 0;      // PDF
  qint64 durationMs = 0;  // audio and video
  bool hasVideo = false;
};

inline constexpr char kRenderOption[] = "--render";
// The child's own bounds: it gives up after this, the window waits longer.
inline constexpr int kWorkerSeconds = 20;

// The child's command-line arguments for a request (after the program).
QStringList RenderArguments(const RenderRequest& request);
// Decodes in this process (the child's work; needs a QGuiApplication).
RenderResult Render(const RenderRequest& request);

QByteArray EncodeResult(const RenderResult& result);
std::optional<RenderResult> DecodeResult(const QByteArray& bytes);

// The child's main, for argv[1] == kRenderOption: writes the encoded result
// to standard output.
int RenderWorkerMain(int argc, char** argv);

}  // namespace glimpsery
