// The shared menu bar: lookup by name, AutoEnable and command routing.
#include "framework/menu.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/editfield.h"
#include "framework/window.h"
#include "fw_test_support.h"

namespace {

// Builds a menu bar by hand, gives it to an fw::Application and checks which handlers run when an
// item is chosen by a call or by its shortcut. Window and application handlers append to this one
// log, so its contents show who was asked and in what order. SetUp empties it before each test,
// and tests empty it again between steps. A handler that returns true ends the search; false
// passes the command on.
std::vector<std::string> log;

// Each call makes new items, so a window's own bar shares nothing with the application's.
std::shared_ptr<fw::MenuBar> BuildBar() {
  auto bar = std::make_shared<fw::MenuBar>();
  auto file = std::make_shared<fw::MenuItem>("FileMenu");
  file->Text("File");
  bar->Append(file);
  auto add = [&](const std::string& menu, const std::string& name, const std::string& text,
                 const std::string& shortcut, fw::MenuItem::Kind kind = fw::MenuItem::Kind::Item) {
    auto item = std::make_shared<fw::MenuItem>(name, kind);
    item->Text(text);
    item->KeyboardShortcut(shortcut);
    // The menu is looked up by name in the bar, so it must have been appended before its items are
    // added.
    bar->FindItem(menu)->Append(item);
  };
  add("FileMenu", "FileClose", "Close", "Cmd+W");
  add("FileMenu", "FileSave", "Save", "Cmd+S");
  add("FileMenu", "UntitledMenu1", "-", "");
  add("FileMenu", "FileQuit", "Quit", "Cmd+Q", fw::MenuItem::Kind::Quit);
  auto help = std::make_shared<fw::MenuItem>("HelMenu");
  help->Text("Help");
  bar->Append(help);
  add("HelMenu", "AppleAbout", "", "", fw::MenuItem::Kind::Application);
  return bar;
}

class RoutingWindow : public fw::Window {
 public:
  // The answer of the FileSave handler. It is captured through the window, so a test can change it
  // after the handler is registered.
  bool claim = false;
  void AddMenuHandlers() override {
    AddMenuHandler("FileSave", [this] {
      log.push_back("window FileSave");
      return claim;
    });
    AddMenuHandler("FileQuit", [] {
      log.push_back("window FileQuit");
      // Declining leaves the quit item's built-in action to run.
      return false;
    });
  }
  bool Event_KeyDown(const std::string& key) override {
    log.push_back("keydown " + std::to_string(static_cast<unsigned char>(key[0])));
    return false;
  }
};

class MenuRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    log.clear();
    app.MenuBar(BuildBar());
    app.AddMenuHandler("FileSave", [] {
      log.push_back("app FileSave");
      return false;
    });
  }
  void TearDown() override { fwtest::ResetFramework(); }
  fw::Application app;
};

TEST_F(MenuRouting, ItemsAreFoundAnywhereInTheTree) {
  auto bar = app.MenuBar();
  auto about = bar->FindItem("AppleAbout");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->ItemKind(), fw::MenuItem::Kind::Application);
  EXPECT_EQ(about->Text(), "");
  about->Text("About Gleanmaster");
  // Lookup ignores case and returns the item itself, so the text set through the first pointer is
  // seen here.
  EXPECT_EQ(bar->FindItem("appleabout")->Text(), "About Gleanmaster");
  EXPECT_EQ(bar->FindItem("NoSuchItem"), nullptr);
  EXPECT_EQ(bar->FindItem("HelMenu")->Count(), 1);
}

TEST_F(MenuRouting, FrontWindowFirstThenAppThenDefault) {
  auto w = fw::New<RoutingWindow>();
  // Choose tells whether the command was claimed; here both handlers ran and both declined.
  EXPECT_TRUE(app.MenuBar()->FindItem("FileSave")->Choose() == false);
  EXPECT_EQ(log, (std::vector<std::string>{"window FileSave", "app FileSave"}));

  log.clear();
  w->claim = true;
  EXPECT_TRUE(app.MenuBar()->FindItem("FileSave")->Choose());
  EXPECT_EQ(log, (std::vector<std::string>{"window FileSave"}));

  // The quit item: the window sees it first, then the framework quits.
  log.clear();
  // True although the window declined: the item's Quit kind carries out the command itself.
  EXPECT_TRUE(app.MenuBar()->FindItem("FileQuit")->Choose());
  EXPECT_EQ(log, (std::vector<std::string>{"window FileQuit"}));
  EXPECT_TRUE(app.Quitting());
  // Quitting is set at once, but the windows close while events run, so the loop has to turn
  // before IsOpen is checked.
  fwtest::RunUntil([] { return fw::detail::QuitCompleted(); });
  EXPECT_FALSE(w->IsOpen());
}

TEST_F(MenuRouting, AutoEnableFollowsTheHandlersOfFrontWindowAndApp) {
  // No window is open in this test, so only the application's handlers count.
  auto close = app.MenuBar()->FindItem("FileClose");
  auto save = app.MenuBar()->FindItem("FileSave");
  EXPECT_FALSE(close->Enabled());  // nobody handles it
  EXPECT_TRUE(save->Enabled());    // the application does
  EXPECT_FALSE(close->Choose());
  EXPECT_FALSE(app.MenuBar()->FindItem("UntitledMenu1")->Enabled());
  // No handler is registered for it here; its Quit kind keeps it enabled.
  EXPECT_TRUE(app.MenuBar()->FindItem("FileQuit")->Enabled());
  // With AutoEnable on, the missing handler would keep this item disabled; turned off, the value
  // set by hand holds.
  close->AutoEnable(false);
  close->Enabled(true);
  EXPECT_TRUE(close->Enabled());
}

TEST_F(MenuRouting, ShortcutChordsGoToTheMenuAndNeverToKeyDown) {
  auto w = fw::New<RoutingWindow>();
  QTest::keyClick(w->TopWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(log, (std::vector<std::string>{"window FileSave", "app FileSave"}));
  log.clear();
  // Ctrl+C has no item: it must not arrive as character 3 (Enter).
  QTest::keyClick(w->TopWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(log.empty());
  // Shows that the window does receive keys, so the empty log above is not just a window without
  // input.
  QTest::keyClick(w->TopWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(log, (std::vector<std::string>{"keydown 3"}));
}

// A window whose menu bar is hidden draws none and gives its whole height to
// its content; its shortcuts still reach its menu handlers.
TEST_F(MenuRouting, AHiddenMenuBarIsNotDrawnButItsShortcutsWork) {
  struct BarWindow : RoutingWindow {
    bool barShown = true;
    void Layout() override {
      SetSize(300, 200);
      MenuBar(BuildBar());
      MenuBarVisible(barShown);
    }
  };
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "menu bar shown" : "menu bar hidden");
    log.clear();
    auto w = std::make_shared<BarWindow>();
    w->barShown = shown;
    // The steps are run by hand because barShown must be set before Layout reads it. Handlers are
    // added before construction is completed.
    fw::detail::RegisterBuilding(w);
    w->Layout();
    w->AddMenuHandlers();
    w->CompleteConstruction();
    auto* bar = w->TopWidget()->findChild<QMenuBar*>();
    // A bar that was never created and one that is merely invisible both count as hidden.
    EXPECT_EQ(bar != nullptr && bar->isVisible(), shown);
    EXPECT_EQ(w->ContentWidget()->height(), 200);
    // A visible bar adds its height to the window instead of taking it from the 200 pixels of
    // content.
    EXPECT_EQ(w->TopWidget()->height() > 200, shown);
    QTest::keyClick(w->TopWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log, (std::vector<std::string>{"window FileSave", "app FileSave"}));
    // Closed before the next pass, so that its window is the one in front.
    w->CloseNow();
  }
}

TEST_F(MenuRouting, ChordsWithoutAnAvailableCommandStayWithTheEditField) {
  auto edit = std::make_shared<fw::MenuItem>("EditMenu");
  edit->Text("Edit");
  app.MenuBar()->Append(edit);
  auto all = std::make_shared<fw::MenuItem>("EditSelectAll");
  all->Text("Select All");
  all->KeyboardShortcut("Cmd+A");
  edit->Append(all);
  class FieldWindow : public fw::Window {
   public:
    void CreateControls() override { Add<fw::EditField>("EditField1")->Text("some text"); }
  };
  auto w = fw::New<FieldWindow>();
  auto* field = qobject_cast<QLineEdit*>(w->Get<fw::EditField>("EditField1")->Widget());
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);  // nobody handles Select All
  EXPECT_EQ(field->selectedText(), "some text");
  // Clears the first selection, so that text selected by the second chord could not be mistaken
  // for it.
  field->deselect();
  int handled = 0;
  app.AddMenuHandler("EditSelectAll", [&] {
    ++handled;
    // Even a handler that declines keeps the chord from the field: an available command is enough,
    // and the selection below stays empty.
    return false;
  });
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);  // now the command takes it
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(field->selectedText(), "");
}

}  // namespace
