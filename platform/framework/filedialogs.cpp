/*
 * Shows file dialogs by sending each entry point through Run, which turns a DialogRequest into a
 * chosen path or nullopt. Run asks DialogHook if one is set; otherwise it fills in a QFileDialog
 * and executes it through RunOnMainStack. Empty captions, names and directories are skipped, which
 * leaves Qt's defaults in place.
 */
#include "framework/filedialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "framework/thread.h"

namespace fw {

namespace {

QString NameFilter(const std::vector<FileTypeFilter>& filters) {
  QStringList parts;
  for (auto& f : filters) {
    if (f.Extensions.empty()) continue;
    QStringList globs;
    for (auto& e : f.Extensions) globs << "*." + QString::fromStdString(e);
    parts << QString::fromStdString(f.Name.empty() ? "Files" : f.Name) + " (" + globs.join(' ') +
                 ")";
  }
  if (!parts.isEmpty()) parts << "All files (*)";
  return parts.join(";;");
}

std::optional<std::filesystem::path> Run(const DialogRequest& r) {
  if (DialogHook) return DialogHook(r);
  std::optional<std::filesystem::path> result;
  // The lambda works on this call's locals by reference, so it must have finished before
  // RunOnMainStack returns.
  RunOnMainStack([&r, &result] {
    QFileDialog d;
    d.setWindowTitle(QString::fromStdString(r.Title));
    if (!r.PromptText.empty())
      d.setLabelText(QFileDialog::LookIn, QString::fromStdString(r.PromptText));
    if (!r.ActionButtonCaption.empty())
      d.setLabelText(QFileDialog::Accept, QString::fromStdString(r.ActionButtonCaption));
    if (!r.CancelButtonCaption.empty())
      d.setLabelText(QFileDialog::Reject, QString::fromStdString(r.CancelButtonCaption));
    if (!r.InitialDirectory.empty())
      d.setDirectory(QString::fromStdString(r.InitialDirectory.string()));
    QString filter = NameFilter(r.Filter);
    if (!filter.isEmpty()) d.setNameFilter(filter);
    switch (r.kind) {
      case DialogRequest::Kind::Save:
        d.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile lets the user name a file that doesn't exist yet, which ExistingFile would
        // refuse.
        d.setFileMode(QFileDialog::AnyFile);
        if (!r.SuggestedFileName.empty()) d.selectFile(QString::fromStdString(r.SuggestedFileName));
        break;
      case DialogRequest::Kind::SelectFolder:
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly, true);
        break;
      case DialogRequest::Kind::OpenFile:
        d.setFileMode(QFileDialog::ExistingFile);
        break;
    }
    d.setWindowModality(Qt::ApplicationModal);
    // An accepted dialog with no selection returns nullopt, the same as a cancelled one.
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
      result = std::filesystem::path(d.selectedFiles().first().toStdString());
  });
  return result;
}

}  // namespace

std::optional<std::filesystem::path> SaveAsDialog::ShowModal() {
  return Run(Request);
}
std::optional<std::filesystem::path> SelectFolderDialog::ShowModal() {
  return Run(Request);
}
std::optional<std::filesystem::path> OpenDialog::ShowModal() {
  return Run(Request);
}

std::optional<std::filesystem::path> GetOpenFolderItem(const FileTypeFilter& filter) {
  DialogRequest r{DialogRequest::Kind::OpenFile};
  if (!filter.Extensions.empty()) r.Filter.push_back(filter);
  return Run(r);
}

}  // namespace fw
