#pragma once
// The small window of a renaming run: a bar, what is being done, and at the
// end a summary. The work goes in steps from the event loop, so the window
// stays live and Stop takes effect between two files.

#include <QWidget>
#include <memory>
#include <string>

#include "name_worker.h"
#include "renamer.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TitlemenderWindow : public QWidget {
 public:
  explicit TitlemenderWindow(QWidget* parent = nullptr);
  ~TitlemenderWindow() override;

  // Starts on the folder (a run under way finishes first, then this one).
  void Start(const std::string& folder);
  void ShowNothing();
  // Names are read by a child process started from `program` (see
  // name_worker.h), each file within `timeoutMs`; by default in this process.
  void SetNameWorker(const std::string& program, int timeoutMs = 20000);
  bool Running() const { return renamer_ != nullptr; }
  QString StatusText() const;

  // Called after each step with the renamed files, and at the end.
  std::function<void(const std::string& from, const std::string& to)> onRenamed;
  std::function<void(const titlemender::RenameSummary&)> onFinished;

 private:
  void SetStatus(const QString& text);
  void StepLater();
  void Step();
  void Finish();

  QLabel* status_;
  QProgressBar* bar_;
  QPushButton* button_;
  std::unique_ptr<titlemender::NameWorker> worker_;
  std::unique_ptr<titlemender::FolderRenamer> renamer_;
  std::string folder_;
  std::string pending_;
  bool stop_ = false;
};
