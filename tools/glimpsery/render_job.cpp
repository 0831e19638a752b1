/*
 * Runs one decoding in a child process and hands its outcome to done_ at most once. Output gathers
 * in output_ as it arrives, and DecodeResult reads it after the child has exited with code 0.
 * Normal exit, crash, failed start, deadline and too much output all end in Finish, where
 * finished_ lets only the first of them through.
 */
#include "render_job.h"

namespace glimpsery {

namespace {
// A fitted picture of at most 4096 x 4096 pixels, encoded, is far below this.
constexpr qsizetype kMaxOutput = 96 << 20;

RenderResult Failed(const QString& reason) {
  RenderResult r;
  r.reason = reason;
  return r;
}
}  // namespace

RenderJob::RenderJob(const QString& program, const RenderRequest& request,
                     std::function<void(const RenderResult&)> done, int deadlineMs)
    : done_(std::move(done)) {
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setStandardInputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
  connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
    output_ += process_.readAllStandardOutput();
    if (output_.size() > kMaxOutput) {
      process_.kill();
      Finish(Failed("The decoder gave too much back."));
    }
  });
  connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    output_ += process_.readAllStandardOutput();
    if (status == QProcess::CrashExit) {
      Finish(Failed("The decoder stopped on this file."));
      return;
    }
    const auto result = code == 0 ? DecodeResult(output_) : std::nullopt;
    Finish(result ? *result : Failed("The decoder gave no answer."));
  });
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) Finish(Failed("The decoder could not be started."));
  });
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this, deadlineMs] {
    // The killed child still reports a crash exit later; finished_ is set by then, so that the
    // reason given here stands.
    process_.kill();
    Finish(Failed(QString("Decoding took longer than %1 seconds.").arg(deadlineMs / 1000)));
  });
  deadline_.start(deadlineMs);
  process_.start(program, RenderArguments(request));
}

RenderJob::~RenderJob() {
  // Set before the kill and the wait, so that nothing on the way out can call done_. The wait
  // keeps process_ from being destroyed while its child still runs.
  finished_ = true;
  process_.disconnect(this);
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void RenderJob::Finish(const RenderResult& result) {
  if (finished_) return;
  finished_ = true;
  deadline_.stop();
  done_(result);
}

}  // namespace glimpsery
