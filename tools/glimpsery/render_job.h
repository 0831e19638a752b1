#pragma once
// One decoding in a child process (see render_worker.h): started at
// construction, ended (the child killed) at destruction. `done` runs once, on
// the event loop, with the child's result or the reason there is none; it may
// not destroy the job.

#include <QObject>
#include <QProcess>
#include <QTimer>
#include <functional>

#include "render_worker.h"

namespace glimpsery {

class RenderJob : public QObject {
 public:
  RenderJob(const QString& program, const RenderRequest& request,
            std::function<void(const RenderResult&)> done, int deadlineMs);
  ~RenderJob() override;

 private:
  void Finish(const RenderResult& result);

  QProcess process_;
  QTimer deadline_;
  QByteArray output_;
  std::function<void(const RenderResult&)> done_;
  bool finished_ = false;
};

}  // namespace glimpsery
