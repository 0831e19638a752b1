/*
 * Drives a renaming run from the event loop and shows its progress. Start opens the folder and
 * schedules the first Step; each Step handles a few files and schedules the next, until the
 * renamer is finished or stop_ is set, and Finish reports the outcome. renamer_ exists exactly
 * while a run is under way, and Running, the button and the queueing of a further folder all rest
 * on that.
 */
#include "TitlemenderWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "helper_run.h"

namespace {
constexpr int kFilesPerStep = 8;
}

TitlemenderWindow::TitlemenderWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle("Titlemender");
  resize(420, 10);  // as tall as the content needs, once laid out
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  bar_ = new QProgressBar(this);
  layout->addWidget(bar_);
  button_ = new QPushButton("Close", this);
  layout->addWidget(button_, 0, Qt::AlignRight);
  // Stop only sets the flag; the next Step sees it and ends the run, so the files of the current
  // step are completed first.
  connect(button_, &QPushButton::clicked, this, [this] {
    if (Running())
      stop_ = true;
    else
      close();
  });
  ShowNothing();
}

TitlemenderWindow::~TitlemenderWindow() = default;

void TitlemenderWindow::ShowNothing() {
  if (Running()) return;
  SetStatus("There is no folder to work on.");
  bar_->setRange(0, 1);
  bar_->setValue(0);
}

void TitlemenderWindow::SetNameWorker(const std::string& program, int timeoutMs) {
  // Call this between runs only: the namer made in Start keeps a plain pointer to the worker that
  // is replaced here.
  worker_ = std::make_unique<titlemender::NameWorker>(program, timeoutMs);
}

void TitlemenderWindow::Start(const std::string& folder) {
  if (Running()) {
    // One place only: a later folder replaces one that is still waiting.
    pending_ = folder;
    return;
  }
  folder_ = folder;
  stop_ = false;
  titlemender::Namer namer;
  if (worker_)
    namer = [worker = worker_.get()](int fd, const std::string& name) {
      return worker->Name(fd, name);
    };
  auto renamer = std::make_unique<titlemender::FolderRenamer>(std::move(namer));
  // renamer_ is still null here, so after a failure the window is not running and can take another
  // folder.
  if (!renamer->Open(folder)) {
    SetStatus("The folder " + QString::fromStdString(folder) + " cannot be opened.");
    bar_->setRange(0, 1);
    bar_->setValue(0);
    if (onFinished) onFinished({});
    return;
  }
  renamer_ = std::move(renamer);
  // At least 1, because a QProgressBar with the range 0 to 0 shows a busy animation instead of an
  // empty folder's finished bar.
  bar_->setRange(0, std::max(1, renamer_->Total()));
  bar_->setValue(0);
  button_->setText("Stop");
  SetStatus("Rebuilding the names of " + QString::number(renamer_->Total()) + " files...");
  StepLater();
}

void TitlemenderWindow::StepLater() {
  QTimer::singleShot(0, this, [this] { Step(); });
}

void TitlemenderWindow::Step() {
  if (!renamer_) return;
  if (stop_ || renamer_->Finished()) {
    Finish();
    return;
  }
  for (const auto& [from, to] : renamer_->Step(kFilesPerStep))
    if (onRenamed) onRenamed(from, to);
  bar_->setValue(renamer_->Done());
  SetStatus("Examined " + QString::number(renamer_->Done()) + " of " +
            QString::number(renamer_->Total()) + " files, renamed " +
            QString::number(renamer_->Summary().renamed) + ".");
  StepLater();
}

void TitlemenderWindow::Finish() {
  // The summary is copied and the question of stopping settled before the reset destroys their
  // source. The reset in turn comes before the Start below, which would otherwise only queue the
  // folder again.
  const titlemender::RenameSummary summary = renamer_->Summary();
  const bool stopped = !renamer_->Finished();
  renamer_.reset();
  if (worker_) worker_->Stop();  // no child waits while the window idles
  button_->setText("Close");
  bar_->setValue(bar_->maximum());
  QString text = QString(stopped ? "Stopped. " : "Done. ") + "Renamed " +
                 QString::number(summary.renamed) + " of " + QString::number(summary.examined) +
                 " files examined";
  if (summary.unnamed) text += "; " + QString::number(summary.unnamed) + " kept their names";
  if (summary.failed) text += "; " + QString::number(summary.failed) + " could not be renamed";
  SetStatus(text + ".");
  if (onFinished) onFinished(summary);
  if (!pending_.empty()) {
    const std::string next = pending_;
    // Emptied before Start, or the same folder would run again after each finish.
    pending_.clear();
    Start(next);
  }
}

void TitlemenderWindow::SetStatus(const QString& text) {
  status_->setText(text);
  // A longer text wraps onto more lines: the window grows, nothing is cut.
  if (const int needed = helperapp::NeededHeight(*this); height() < needed) resize(width(), needed);
}

QString TitlemenderWindow::StatusText() const {
  return status_->text();
}
