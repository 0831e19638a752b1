// The menu bar's items, and the application's commands routed by name.
#include <filesystem>
#include <fstream>

#include "app/gStartupWindow.h"
#include "app_fixture.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/menu.h"
#include "framework/window.h"
#include "system/locations.h"

namespace {

namespace G = gBrambletideGlobals1;
using apptest::AppFixture;
using Kind = fw::MenuItem::Kind;

// One expected menu item. The row holds no position: that follows from its place among the rows of
// the same menu.
struct ItemRow {
  const char* menu;
  const char* name;
  Kind kind;
  const char* text;
  const char* shortcut;
  bool autoEnable;
};

// Rows of one menu must stand in the order of its items. Adding, removing or moving an item in the
// menu bar needs the same change here, including the "-" rows.
const ItemRow kItems[] = {
    {"FileMenu", "FileOpen", Kind::Item, "Open", "Cmd+O", true},
    {"FileMenu", "FileSave", Kind::Item, "Save", "Cmd+S", true},
    {"FileMenu", "FileClose", Kind::Item, "Close", "Cmd+W", true},
    {"FileMenu", "FileRescan", Kind::Item, "Rescan", "Cmd+R", true},
    {"FileMenu", "FileAttachDiskImage", Kind::Item, "Attach Disk Image ...", "Cmd+T", true},
    {"FileMenu", "FileWebCheck", Kind::Item, "Web Check", "", true},
    {"FileMenu", "FileQuit", Kind::Quit, "Quit", "Cmd+Q", true},
    {"EditMenu", "EditUndo", Kind::Item, "Undo", "Cmd+Z", true},
    {"EditMenu", "UntitledMenu1", Kind::Item, "-", "", true},
    {"EditMenu", "EditCut", Kind::Item, "Cut", "Cmd+X", true},
    {"EditMenu", "EditCopy", Kind::Item, "Copy", "Cmd+C", true},
    {"EditMenu", "EditPaste", Kind::Item, "Paste", "Cmd+V", true},
    {"EditMenu", "EditClear", Kind::Item, "Clear", "", true},
    {"EditMenu", "UntitledMenu0", Kind::Item, "-", "", true},
    {"EditMenu", "EditSelectAll", Kind::Item, "Select All", "Cmd+A", true},
    {"HelMenu", "HelpMenu", Kind::Item, "Show Help", "Cmd+?", true},
    {"HelMenu", "AppleAbout", Kind::Application, "", "", true},
    {"HelMenu", "UntitledMenu4", Kind::Application, "-", "", true},
    {"HelMenu", "ApplekCaptionInstall", Kind::Application, "Uninstall", "", true},
    {"HelMenu", "HelpVisitWebsite", Kind::Item, "Visit the Brambletide website", "", true},
    {"HelMenu", "UntitledMenu3", Kind::Application, "-", "", false},
};

class MenuBar : public AppFixture {};

TEST_F(MenuBar, HasEveryItemInOrderWithItsKindTextAndShortcut) {
  auto bar = MenuBar1();
  // Must hold before the items are read by index below.
  ASSERT_EQ(bar->Count(), 3);
  EXPECT_EQ(bar->Item(0)->Name(), "FileMenu");
  EXPECT_EQ(bar->Item(0)->Text(), "File");
  EXPECT_EQ(bar->Item(1)->Name(), "EditMenu");
  EXPECT_EQ(bar->Item(1)->Text(), "Edit");
  EXPECT_EQ(bar->Item(2)->Name(), "HelMenu");
  EXPECT_EQ(bar->Item(2)->Text(), "Help");
  // Holds the next position to check for each menu. A menu seen for the first time starts at 0, so
  // FileOpen is compared with item 0, FileSave with item 1, and after seven rows FileMenu stands
  // at 7.
  std::map<std::string, int> next;
  for (const auto& row : kItems) {
    // Adds the item's name to each failure in this pass of the loop.
    SCOPED_TRACE(row.name);
    auto menu = bar->FindItem(row.menu);
    ASSERT_TRUE(menu);
    auto item = menu->Item(next[row.menu]++);
    EXPECT_EQ(item->Name(), row.name);
    EXPECT_EQ(item->ItemKind(), row.kind);
    EXPECT_EQ(item->Text(), row.text);
    EXPECT_EQ(item->KeyboardShortcut(), row.shortcut);
    EXPECT_EQ(item->AutoEnable(), row.autoEnable);
  }
  // Each menu must have exactly as many items as it has rows. Without this check an extra item at
  // the end of a menu would go unnoticed.
  for (auto& [menu, count] : next) EXPECT_EQ(bar->FindItem(menu)->Count(), count) << menu;
}

// Compares the bar reached through the accessor, the application and a window. The caption is then
// set by one route and read by another.
TEST_F(MenuBar, IsOneSharedInstanceSoACaptionShowsEverywhere) {
  MakeApp();
  auto w = fw::New<gStartupWindow>();
  EXPECT_EQ(MenuBar1(), App()->MenuBar());
  EXPECT_EQ(w->MenuBar(), App()->MenuBar());
  FileWebCheck()->Text("Disable Web Check");
  EXPECT_EQ(w->MenuBar()->FindItem("FileWebCheck")->Text(), "Disable Web Check");
  // The About item lies in the Help menu; the lookup searches the whole tree.
  EXPECT_EQ(AppleAbout()->Parent()->Name(), "HelMenu");
  // Repeated calls must return the same application object and not create another.
  EXPECT_EQ(App(), App());
}

TEST_F(MenuBar, ApplicationCommandsAreRoutedByName) {
  MakeApp();
  // HelpVisitGleanmasterPage has a handler but no row in the item table above, so it is called by
  // name below instead of being chosen from the menu.
  for (const char* name : {"HelpMenu", "AppleAbout", "ApplekCaptionInstall", "HelpVisitWebsite",
                           "HelpVisitGleanmasterPage", "FileWebCheck"})
    EXPECT_TRUE(App()->HasMenuHandler(name)) << name;

  // Visit the web site.
  App()->MenuBar()->FindItem("HelpVisitWebsite")->Choose();
  EXPECT_FALSE(App()->HandleMenu("HelpVisitGleanmasterPage"));  // handlers return false
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://www.example.com", "https://www.example.com"}));

  // About: one window, brought to the front when chosen again.
  App()->HandleMenu("AppleAbout");
  App()->HandleMenu("AppleAbout");
  // Two calls must leave one window, so the second one reuses the first.
  EXPECT_EQ(fw::WindowCount(), 1);
  // The cast gives null for any other window type, so this checks which window is in front.
  EXPECT_TRUE(dynamic_cast<gStartupWindow*>(fw::FrontWindow().get()));

  // Uninstall: the modal window, then the quit request (asked of the windows).
  Neighbours::UninstallWindowHook = [this] { steps.push_back("uninstall"); };
  App()->HandleMenu("ApplekCaptionInstall");
  // The quit may finish only after the event loop has run, so the test waits for it.
  EXPECT_TRUE(fwtest::RunUntil([] { return fw::detail::QuitCompleted(); }));
  // Position 0 shows that the uninstall window came before any recorded step of the quit.
  EXPECT_EQ(IndexOf("uninstall"), 0);
  // This text arrives through the step hook; the fixture's PreviewRemover records "preview
  // removed" instead.
  EXPECT_TRUE(Has("remove preview"));
}

TEST_F(MenuBar, ShowHelpOpensTheHelpDocumentUnlessQuitting) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running side by side out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("glm-app-help-" + std::to_string(getpid()));
  fs::create_directories(dir / "HelpFiles");
  std::ofstream(dir / "HelpFiles" / "Help.pdf") << "%PDF-1.4\n";
  sys::SetResourcesFolder(dir.string());
  MakeApp();
  // Has to match the file written under HelpFiles above.
  G::myurl = "Help.pdf";
  App()->HandleMenu("HelpMenu");
  // Guards the access to opened[0] on the next line.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::path(opened[0]).filename(), "Help.pdf");
  // With the quit flag set the same command must open nothing, so the count stays at 1. The next
  // SetUp clears the flag.
  G::gDoQuit = true;
  App()->HandleMenu("HelpMenu");
  EXPECT_EQ(opened.size(), 1u);
  sys::SetResourcesFolder("");
  fs::remove_all(dir);
}

// Toggles twice from the state SetUp leaves, where the check is enabled. The caption names what
// the next choice will do, so it reads "Enable Web Check" while the check is off.
TEST_F(MenuBar, WebCheckCommandTogglesTheCheckCaptionsTheItemAndWritesPrefs) {
  MakeApp();
  // On -> off: no connection, the preference written.
  App()->HandleMenu("FileWebCheck");
  EXPECT_TRUE(G::gPrefsDisableFutureVersionChecks);
  EXPECT_EQ(FileWebCheck()->Text(), "Enable Web Check");
  // The whole list is compared, so switching off writes the preference once and records nothing
  // else. The "true" shows that the flag had changed before the write.
  EXPECT_EQ(steps, (std::vector<std::string>{"write prefs true"}));
  EXPECT_FALSE(ETPhoneHomeModule::ETPhoneHomeCaller);
  // Off -> on: a new socket (without a server setting it sends nothing).
  App()->HandleMenu("FileWebCheck");
  EXPECT_FALSE(G::gPrefsDisableFutureVersionChecks);
  EXPECT_EQ(FileWebCheck()->Text(), "Disable Web Check");
  EXPECT_TRUE(ETPhoneHomeModule::ETPhoneHomeCaller);
  // Only the last step is compared, because the list still holds the write from switching off.
  EXPECT_EQ(steps.back(), "write prefs false");
  EXPECT_FALSE(Has("webcheck: connect"));
}

// Chooses the item itself instead of calling a handler by name, since the table gives FileQuit the
// kind Quit.
TEST_F(MenuBar, FileQuitQuitsThroughTheFramework) {
  MakeApp();
  EXPECT_TRUE(App()->MenuBar()->FindItem("FileQuit")->Choose());
  EXPECT_TRUE(fwtest::RunUntil([] { return fw::detail::QuitCompleted(); }));
  EXPECT_TRUE(Has("quit event GlmY"));
}

}  // namespace
