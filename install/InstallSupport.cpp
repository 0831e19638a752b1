#include "install/InstallSupport.h"

#include <filesystem>

#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/canvas.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/window.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/ShellModule.h"
#include "system/locations.h"
#include "system/shell.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

namespace InstallSupport {

sys::FolderItemPtr UserApplicationSupportFolder() {
  return sys::SpecialFolder(sys::Location::ApplicationSupport);
}

bool MakeFolder(const sys::FolderItemPtr& folder) {
  if (!folder) return false;
  if (!folder->Exists()) {
    std::error_code ec;
    std::filesystem::create_directories(folder->AbsolutePath(), ec);
  }
  return folder->Exists();
}

sys::FolderItemPtr StagingFolder(const sys::FolderItemPtr& applicationSupport) {
  return applicationSupport ? applicationSupport->Child("Brambletide") : nullptr;
}

Text ToolFolderPath() {
  Text path = sys::LocationPath(sys::Location::ToolFolder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

Text ToolFolderParentPath() {
  const Text tools = ToolFolderPath();
  const auto slash = tools.rfind('/');
  if (slash == Text::npos || slash == 0) return "/";
  return tools.substr(0, slash);
}

Text ShellPath(const Text& path) {
  return ShellModule::Global_ShellPath(path);
}

Text RootOwner() {
  return "root:" + sys::AdminGroupName();
}

std::vector<Text> ToolItems(const sys::FolderItemPtr& resources, bool always) {
  std::vector<Text> items = g::gInstallCLI;
  if (items.empty()) return items;
  for (const auto& name : items)
    if (fw::Equals(name, kSettingsFile)) return items;
  auto settings = resources ? resources->Child(kSettingsFile) : nullptr;
  if (always || (settings && settings->Exists())) items.push_back(kSettingsFile);
  return items;
}

Text RunAsUser(const Text& command) {
  sys::Shell shell;
  shell.Execute(command);
  return shell.Result();
}

void QuitApplication() {
  PrivilegedServices::QuitApplication();
}

void PaintLogo(fw::Graphics& gr) {
  auto icon = AppResources::buttonicon();
  auto mask = AppResources::buttoniconmask();
  if (!icon) return;
  fw::Picture picture(icon->Width(), icon->Height(), 24);
  if (mask) picture.Mask().GetGraphics().DrawPicture(*mask, 0, 0, icon->Width(), icon->Height());
  picture.GetGraphics().DrawPicture(*icon, 0, 0);
  gr.DrawPicture(picture, 0, 0);
}

void PaintFooter(fw::Graphics& gr) {
  if (auto edge = AppResources::bottomedge())
    gr.DrawPicture(*edge, 0, 0, gr.Width(), gr.Height(), 0, 0, edge->Width(), edge->Height());
  gr.TextFont("SmallSystem");
  gr.TextSize(0);
  const Text line = L::kText_BrambletideCopyright();
  const int x = static_cast<int>(gr.Width() / 2.0 - gr.StringWidth(line) / 2.0);
  gr.DrawString(line, x, 18);
}

bool Holds(const sys::FolderItemPtr& folder, const Text& name) {
  auto entry = folder ? folder->Child(name) : nullptr;
  return entry && entry->Exists();
}

std::shared_ptr<fw::Rectangle> AddButtonStrip(fw::Window& w) {
  auto r = w.Add<fw::Rectangle>("Rectangle1");
  r->SetBounds(0, 220, 480, 60);
  r->FillColor(fw::kWhite);
  r->BorderWidth(0);
  return r;
}

std::shared_ptr<fw::Canvas> AddLogoCanvas(fw::Window& w) {
  auto c = w.Add<fw::Canvas>("Canvas1");
  c->SetBounds(176, 10, 128, 128);
  return c;
}

std::shared_ptr<fw::ProgressBar> AddProgressBar(fw::Window& w) {
  auto p = w.Add<fw::ProgressBar>("ProgressBar1");
  p->SetBounds(10, 195, 460, 12);
  p->Maximum(100);
  p->Value(0);
  return p;
}

std::shared_ptr<fw::StaticText> AddBlurb(fw::Window& w, const Text& text) {
  auto t = w.Add<fw::StaticText>("StaticText1");
  t->SetBounds(10, 145, 460, 40);
  t->Text(text);
  t->TextAlign(fw::StaticText::AlignCenter);
  t->Multiline(true);
  t->TextColor(fw::kBlack);
  t->TextFont("SmallSystem");
  t->TextSize(0);
  return t;
}

std::shared_ptr<fw::Canvas> AddFooterCanvas(fw::Window& w) {
  auto c = w.Add<fw::Canvas>("Canvas2");
  c->SetBounds(0, 280, 480, 28);
  return c;
}

std::shared_ptr<fw::PushButton> AddStartButton(fw::Window& w, const Text& caption) {
  auto b = w.Add<fw::PushButton>("PushButton1");
  b->SetBounds(130, 235, 220, 30);
  b->Caption(caption);
  b->HelpTag(L::kText_ButtonStart());
  b->Default(true);
  b->Cancel(false);
  b->TextFont("SmallSystem");
  b->TextSize(0);
  return b;
}

bool KeyDown(const std::string& key, const std::function<void()>& start) {
  if (key == "\r" || key == "\x03") {
    start();
  } else if (key == "\x1b") {
    QuitApplication();
  } else if (key == "?") {
    g::FS_ShowHelp(g::myurl);
  }
  return false;
}

}  // namespace InstallSupport
