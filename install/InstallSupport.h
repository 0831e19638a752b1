#pragma once
// What the install and uninstall windows share: the folders they work in,
// paths written into root command lines, the tool list, quitting, their
// common controls and keys, and the painting of the logo and the footer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/text.h"
#include "system/FolderItem.h"

namespace fw {
class Canvas;
class Graphics;
class ProgressBar;
class PushButton;
class Rectangle;
class StaticText;
class Window;
}  // namespace fw

namespace InstallSupport {

using fw::Text;

// The installation settings file; installed beside the tools, which read
// their settings there.
inline constexpr const char* kSettingsFile = "installation.conf";

// The user's Application Support folder; nil when it cannot be had.
sys::FolderItemPtr UserApplicationSupportFolder();
// Creates a missing folder with any missing parents (a fresh account may
// lack the data folder's parent too). Returns whether it exists now.
bool MakeFolder(const sys::FolderItemPtr& folder);
// Its child "Brambletide", where the user-level copies are staged.
sys::FolderItemPtr StagingFolder(const sys::FolderItemPtr& applicationSupport);

// The root-owned tool folder, without a trailing "/".
Text ToolFolderPath();
// The tool folder's parent, without a trailing "/".
Text ToolFolderParentPath();

// A path for a command line: unchanged when it holds only letters, digits
// and "/._+-", else quoted so that the shell takes it as one word.
Text ShellPath(const Text& path);
// The owner given to installed items ("root:<administrators' group>").
Text RootOwner();

// The tool family's items: the tool list, then (when the list has items)
// the settings file unless the list holds it. `resources` (may be nil) decides whether the settings
// file is there to install; with `always` it is listed regardless (uninstall).
std::vector<Text> ToolItems(const sys::FolderItemPtr& resources, bool always);

// Whether the folder (may be nil) holds an entry of that name.
bool Holds(const sys::FolderItemPtr& folder, const Text& name);

// A one-line plain shell run as the user; its output.
Text RunAsUser(const Text& command);

// Asks the application to quit (the privileged services' quit).
void QuitApplication();

// The program's icon through its mask at 0, 0.
void PaintLogo(fw::Graphics& g);
// The footer strip with the copyright line centred on it.
void PaintFooter(fw::Graphics& g);

// The controls both windows lay out alike, each added to `w` when called
// (the caller keeps its own order): the white strip behind the button, the
// logo canvas, the progress bar (0 of 100), the centred blurb, the footer
// canvas, and the default start button.
std::shared_ptr<fw::Rectangle> AddButtonStrip(fw::Window& w);
std::shared_ptr<fw::Canvas> AddLogoCanvas(fw::Window& w);
std::shared_ptr<fw::ProgressBar> AddProgressBar(fw::Window& w);
std::shared_ptr<fw::StaticText> AddBlurb(fw::Window& w, const Text& text);
std::shared_ptr<fw::Canvas> AddFooterCanvas(fw::Window& w);
std::shared_ptr<fw::PushButton> AddStartButton(fw::Window& w, const Text& caption);

// The windows' keys: Return or Enter calls `start`, Escape quits, "?" shows
// the help. Always false (the key goes on).
bool KeyDown(const std::string& key, const std::function<void()>& start);

}  // namespace InstallSupport
