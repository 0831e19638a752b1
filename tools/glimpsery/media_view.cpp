/*
 * Shows a recording's frame, length and controls, and creates the player only when playback is
 * asked for. position_ outlives the player: Seek can set it before one exists, MakePlayer hands it
 * over, and the player's signals then keep it, the slider and the time label current. After an
 * error the player is dropped but path and position stay, so the next Play builds a new one from
 * there.
 */
#include "media_view.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <climits>

#include "fit_label.h"

QString MediaTime(qint64 ms) {
  // Negative times count as 0. 65000 ms gives "1:05" and 3725000 ms gives "1:02:05".
  const qint64 s = std::max<qint64>(0, ms) / 1000;
  const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, '0'); };
  if (s >= 3600) return QString::number(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
  return QString::number(s / 60) + ":" + two(s % 60);
}

MediaView::MediaView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new FitLabel(this);
  layout->addWidget(frame_, 1);
  auto* controls = new QHBoxLayout;
  play_ = new QPushButton("Play", this);
  controls->addWidget(play_);
  slider_ = new QSlider(Qt::Horizontal, this);
  controls->addWidget(slider_, 1);
  time_ = new QLabel(this);
  controls->addWidget(time_);
  layout->addLayout(controls);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  connect(play_, &QPushButton::clicked, this, [this] { TogglePlay(); });
  // sliderMoved comes only from a user's drag, so the setValue calls that follow playback do not
  // cause a seek.
  connect(slider_, &QSlider::sliderMoved, this, [this](int value) { Seek(value); });
  // At this signal sliderPosition already holds the new place while value does not yet, hence the
  // former is read.
  connect(slider_, &QSlider::actionTriggered, this, [this](int) {
    // Clicks on the groove and keys move the slider without a drag.
    if (!slider_->isSliderDown()) Seek(slider_->sliderPosition());
  });
}

// Defined here because the header only declares the player, output and sink types that the
// unique_ptrs delete.
MediaView::~MediaView() = default;

void MediaView::Show(const QString& path, const QImage& firstFrame, qint64 durationMs) {
  Clear();
  path_ = path;
  duration_ = durationMs;
  frame_->SetImage(firstFrame);
  if (firstFrame.isNull()) frame_->setText("Sound only: press Play to listen.");
  // The slider works in int milliseconds, so lengths beyond INT_MAX, nearly 25 days, are capped.
  slider_->setRange(0, static_cast<int>(std::min<qint64>(durationMs, INT_MAX)));
  ShowTime(0);
}

// The player goes first, so none of its signals can write to the fields while they are being
// reset.
void MediaView::Clear() {
  DropPlayer();
  path_.clear();
  duration_ = position_ = 0;
  frame_->SetImage({});
  play_->setText("Play");
  status_->clear();
  slider_->setValue(0);
}

void MediaView::MakePlayer() {
  audio_ = std::make_unique<QAudioOutput>();
  sink_ = std::make_unique<QVideoSink>();
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(audio_.get());
  player_->setVideoSink(sink_.get());
  connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    // An invalid frame is skipped, which leaves the last picture standing.
    if (frame.isValid()) frame_->SetImage(frame.toImage());
  });
  connect(player_.get(), &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
    position_ = ms;
    // During a drag the slider is left to the user, while position and time label still follow
    // playback.
    if (!slider_->isSliderDown()) slider_->setValue(static_cast<int>(ms));
    ShowTime(ms);
  });
  connect(player_.get(), &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
    // A length of zero or less tells nothing, so the one given to Show is kept.
    if (ms <= 0) return;
    duration_ = ms;
    slider_->setMaximum(static_cast<int>(std::min<qint64>(ms, INT_MAX)));
    ShowTime(position_);
  });
  connect(player_.get(), &QMediaPlayer::playbackStateChanged, this,
          [this](QMediaPlayer::PlaybackState state) {
            play_->setText(state == QMediaPlayer::PlayingState ? "Pause" : "Play");
          });
  connect(player_.get(), &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& text) {
            status_->setText("It cannot be played: " +
                             (text.isEmpty() ? QString("the file is damaged.") : text));
            play_->setText("Play");
            // The next Play starts afresh (not from inside the player's signal).
            QTimer::singleShot(0, this, [this] { DropPlayer(); });
          });
  player_->setSource(QUrl::fromLocalFile(path_));
  if (position_ > 0) player_->setPosition(position_);
}

void MediaView::DropPlayer() {
  player_.reset();
  sink_.reset();
  audio_.reset();
}

void MediaView::TogglePlay() {
  // With nothing loaded, after Clear for instance, Play does nothing and makes no player.
  if (path_.isEmpty()) return;
  if (!player_) MakePlayer();
  if (player_->playbackState() == QMediaPlayer::PlayingState)
    player_->pause();
  else
    player_->play();
}

void MediaView::Seek(qint64 positionMs) {
  // Clamped to the known length: with a duration of 5000, a seek to 9000 stops at 5000. Without a
  // player only the stored position and label change.
  position_ = std::clamp<qint64>(positionMs, 0, duration_);
  if (player_) player_->setPosition(position_);
  ShowTime(position_);
}

bool MediaView::Playing() const {
  return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

qint64 MediaView::Position() const {
  return position_;
}

const QImage& MediaView::Frame() const {
  return frame_->Image();
}

QString MediaView::StatusText() const {
  return status_->text();
}

void MediaView::ShowTime(qint64 positionMs) {
  time_->setText(MediaTime(positionMs) + " / " + MediaTime(duration_));
}
