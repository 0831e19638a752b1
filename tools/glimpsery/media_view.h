#pragma once
// Audio and video: the first frame (or a note for sound alone), play/pause,
// a position slider and the time. The length and first frame come from the
// decoding child; the player itself is made at the first Play, so a preview
// that is only looked at opens no sound device.

#include <QWidget>
#include <memory>

class FitLabel;
class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoSink;

class MediaView : public QWidget {
 public:
  explicit MediaView(QWidget* parent = nullptr);
  ~MediaView() override;

  // Shows a loaded recording: its first frame (null for sound) and length.
  void Show(const QString& path, const QImage& firstFrame, qint64 durationMs);
  // Stops and drops the player.
  void Clear();

  void TogglePlay();
  void Seek(qint64 positionMs);
  bool Playing() const;
  qint64 Position() const;
  qint64 Duration() const { return duration_; }
  const QImage& Frame() const;
  QString StatusText() const;

 private:
  void MakePlayer();
  void DropPlayer();
  void ShowTime(qint64 positionMs);

  FitLabel* frame_;
  QPushButton* play_;
  QSlider* slider_;
  QLabel* time_;
  QLabel* status_;
  // The player goes first: it uses the output and the sink.
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QVideoSink> sink_;
  std::unique_ptr<QMediaPlayer> player_;
  QString path_;
  qint64 duration_ = 0;
  qint64 position_ = 0;
};

// "m:ss", or "h:mm:ss" from an hour on.
QString MediaTime(qint64 ms);
