#pragma once
// File dialogs. Each runs modally (the event loop keeps serving timers,
// shells, sockets and threads; from a cooperative thread the thread waits)
// and returns the chosen path, or nullopt when the user cancelled.
// The system layer wraps the path in its FolderItem.
//
// Tests answer through DialogHook instead of a real dialog.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// A named set of file name extensions ("text/plain" -> {"txt"}); an empty
// list admits every file.
struct FileTypeFilter {
  std::string Name;
  std::vector<std::string> Extensions;
};

struct DialogRequest {
  enum class Kind { Save, OpenFile, SelectFolder };
  explicit DialogRequest(Kind k = Kind::OpenFile) : kind(k) {}
  Kind kind;
  std::string Title, PromptText, ActionButtonCaption, CancelButtonCaption, SuggestedFileName;
  std::filesystem::path InitialDirectory;
  std::vector<FileTypeFilter> Filter;
};

// Answers every file dialog in place of the real one; empty: the real dialogs.
inline std::function<std::optional<std::filesystem::path>(const DialogRequest&)> DialogHook;

class SaveAsDialog {
 public:
  DialogRequest Request{DialogRequest::Kind::Save};
  std::optional<std::filesystem::path> ShowModal();
};

class SelectFolderDialog {
 public:
  DialogRequest Request{DialogRequest::Kind::SelectFolder};
  std::optional<std::filesystem::path> ShowModal();
};

class OpenDialog {
 public:
  DialogRequest Request{DialogRequest::Kind::OpenFile};
  std::optional<std::filesystem::path> ShowModal();
};

// The open-file dialog for one file type (an empty filter admits any file).
std::optional<std::filesystem::path> GetOpenFolderItem(const FileTypeFilter& filter = {});

}  // namespace fw
