/*
 * Builds one shared menu bar and hands it out. The constructor adds the File, Edit and Help menus
 * in that order; MenuBar1() makes the bar on its first call and returns the same one until
 * MenuBar1_Release drops it. Item names are the link to the rest of the program: handlers are
 * added and items are found by them, so renaming one here cuts it off.
 */
#include "app/MenuBar1.h"

#include <string>

#include "foundation/gBrambletideLanguageStrings.h"

namespace L = gBrambletideLanguageStrings;

namespace {

using Kind = fw::MenuItem::Kind;

std::shared_ptr<class MenuBar1>& Shared() {
  // A function has the same name as the class, so the type has to be written as class MenuBar1.
  static std::shared_ptr<class MenuBar1> bar;
  return bar;
}

// A menu item given, in order, its name, automatic enabling, text and
// shortcut. Separators get no shortcut at all.
std::shared_ptr<fw::MenuItem> NewItem(const std::string& name, Kind kind, const std::string& text,
                                      const std::string& shortcut, bool autoEnable = true) {
  auto item = std::make_shared<fw::MenuItem>(std::string(), kind);
  item->Name(name);
  item->AutoEnable(autoEnable);
  // An empty text is left unset, as for AppleAbout; "-" marks a separator.
  if (!text.empty()) item->Text(text);
  if (text != "-") item->KeyboardShortcut(shortcut);
  return item;
}

void AppendTo(fw::MenuBar& bar, const std::string& menuName,
              const std::shared_ptr<fw::MenuItem>& item) {
  // Looked up by name, so the menu must be in the bar before its items are added.
  bar.FindItem(menuName)->Append(item);
}

}  // namespace

MenuBar1::MenuBar1() {
  Untitled1();
  Untitled2();
  Untitled3();
}

void MenuBar1::Untitled1() {
  Append(NewItem("FileMenu", Kind::Item, L::kCaption_File(), ""));
  const auto add = [this](const std::string& name, Kind kind, const std::string& text,
                          const std::string& shortcut) {
    AppendTo(*this, "FileMenu", NewItem(name, kind, text, shortcut));
  };
  add("FileOpen", Kind::Item, L::kCaption_Open(), "Cmd+O");
  add("FileSave", Kind::Item, L::kCaption_Save(), "Cmd+S");
  add("FileClose", Kind::Item, L::kCaption_Close(), "Cmd+W");
  add("FileRescan", Kind::Item, L::kCaption_Rescan(), "Cmd+R");
  add("FileAttachDiskImage", Kind::Item, L::kCaption_AttachDiskImage(), "Cmd+T");
  // This text holds until Local_CaptionWebCheck sets the enable or disable caption at start-up.
  add("FileWebCheck", Kind::Item, "Web Check", "");
  add("FileQuit", Kind::Quit, L::kCaption_Quit(), "Cmd+Q");
}

void MenuBar1::Untitled2() {
  Append(NewItem("EditMenu", Kind::Item, L::kCaption_Edit(), ""));
  const auto add = [this](const std::string& name, const std::string& text,
                          const std::string& shortcut) {
    AppendTo(*this, "EditMenu", NewItem(name, Kind::Item, text, shortcut));
  };
  add("EditUndo", L::kCaption_Undo(), "Cmd+Z");
  add("UntitledMenu1", "-", "");
  add("EditCut", L::kCaption_Cut(), "Cmd+X");
  add("EditCopy", L::kCaption_Copy(), "Cmd+C");
  add("EditPaste", L::kCaption_Paste(), "Cmd+V");
  add("EditClear", L::kCaption_Clear(), "");
  add("UntitledMenu0", "-", "");
  add("EditSelectAll", L::kCaption_SelectAll(), "Cmd+A");
}

void MenuBar1::Untitled3() {
  // HelMenu is the menu itself; HelpMenu is the Show Help item inside it, and the name its handler
  // is registered under.
  Append(NewItem("HelMenu", Kind::Item, L::kCaption_Help(), ""));
  const auto add = [this](const std::string& name, Kind kind, const std::string& text,
                          const std::string& shortcut, bool autoEnable = true) {
    AppendTo(*this, "HelMenu", NewItem(name, kind, text, shortcut, autoEnable));
  };
  add("HelpMenu", Kind::Item, L::kCaption_ShowHelp(), "Cmd+?");
  // The About item has no text until start-up sets it.
  add("AppleAbout", Kind::Application, "", "");
  add("UntitledMenu4", Kind::Application, "-", "");
  add("ApplekCaptionInstall", Kind::Application, L::kCaption_UnInstall(), "");
  add("HelpVisitWebsite", Kind::Item, L::kCaption_VisitWebsite(), "");
  // The false turns off automatic enabling, which the other items keep on.
  add("UntitledMenu3", Kind::Application, "-", "", false);
}

std::shared_ptr<class MenuBar1> MenuBar1() {
  auto& bar = Shared();
  if (!bar) bar = std::make_shared<class MenuBar1>();
  return bar;
}

void MenuBar1_Release() {
  // Drops the shared reference; a bar still held elsewhere lives on, and a later MenuBar1() call
  // would build a new one.
  Shared().reset();
}
