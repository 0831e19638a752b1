// The main window: its controls, the device menus and their row maps, the
// selection kept across a rebuild, the mode buttons, the menu commands and
// the window's keys and quit question.
#include "mainwindow/Window1.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicemap/devicemap.h"
#include "devices/gDriveArbiter.h"
#include "devices/gDriveBuildDriveListClass.h"
#include "devices/gDriveFunctions.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellCommand.h"
#include "foundation/VolumeQueries.h"
#include "foundation/gDialogWindow.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/filedialogs.h"
#include "framework/picture.h"
#include "framework/popupmenu.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "framework/window.h"
#include "fw_test_support.h"
#include "mainwindow/gCanvasButton.h"
#include "mainwindow/gCanvasSubButton.h"
#include "scan/DriveRetroveWindow.h"
#include "support/dialog_answerer.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace G = gBrambletideGlobals1;
using gDriveFunctions::gDrives;

namespace {

using testsupport::WhenDialogOpens;

// Small artwork for every picture the window draws, and the hand cursor.
void RegisterTestArtwork() {
  // SetUp calls this for every test, but the pictures are written once per process. The process id
  // in the folder name keeps test programs running at the same time out of each other's files.
  static bool done = false;
  if (done) return;
  done = true;
  const fs::path dir =
      fs::temp_directory_path() / ("glm_mainwindow_art_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const auto& e : AppResources::AllPictures()) {
    QImage img(32, 32, QImage::Format_RGB32);
    // The strip picture light, so that the strips' texts can be found.
    img.fill(e.number == 205 ? Qt::white : e.number % 2 ? Qt::black : Qt::darkGray);
    // The picture's number goes into the file name: 205 becomes picture_205.png in white, an odd
    // number gives a black square and any other even number a dark grey one.
    img.save(
        QString::fromStdString((dir / ("picture_" + std::to_string(e.number) + ".png")).string()));
  }
  QImage cursor(16, 16, QImage::Format_ARGB32);
  cursor.fill(Qt::black);
  cursor.save(QString::fromStdString((dir / "cursor_168.png").string()));
  AppResources::RegisterArtwork(dir);
}

// Builds one row of the drive table. The device name is stored twice, as the record's name and as
// its "BSD Name" property. Properties that are not passed stay unset, which the tests use for
// records without a size or a title.
gTypeValueClassPtr Record(const std::string& name,
                          std::vector<std::pair<std::string, std::string>> pairs) {
  auto r = std::make_shared<gTypeValueClass>(name);
  r->SetProperty("BSD Name", name);
  for (auto& [k, v] : pairs) r->SetProperty(k, v);
  return r;
}

constexpr const char* kGB = "1073741824";
constexpr const char* kHalfGB = "536870912";

// The worked example: disk1 (Ext, 1 GB), disk1s1 (512 MB, not mounted) and
// disk1s2 (Data, HFS, mounted, 512 MB).
void WorkedExample() {
  // A new table replaces the old one, so nothing a previous test added is left. The order of the
  // records matters, because the menu rows follow it.
  gDrives = std::make_shared<gTypeValueArray>();
  gDrives->AddItem(Record(
      "disk1", {{"Whole", "Yes"}, {"Drive Title", "Ext"}, {"Size", kGB}, {"Mounted", "false"}}));
  gDrives->AddItem(Record("disk1s1", {{"Whole", "No"}, {"Size", kHalfGB}, {"Mounted", "false"}}));
  gDrives->AddItem(Record("disk1s2", {{"Whole", "No"},
                                      {"Size", kHalfGB},
                                      {"Mounted", "true"},
                                      {"DisplayName", "Data"},
                                      {"Content", "Apple_HFS"}}));
}

// Answers of the volume-format and mount queries: `formats` maps a device to
// its diskutil file system; `mounts` is the mount table.
struct FakeSystem {
  // A device that is not in this map gets an empty answer, so its file system counts as unknown.
  std::map<std::string, std::string> formats{{"disk1s2", "HFS+"}};
  std::string mounts = "/dev/disk1s2 on /Volumes/Data (hfs, local)\r";
  // The command hook keeps a pointer to this object and reads both members when a command runs. A
  // test can therefore change them after Install, but the object must outlive the hook; TearDown
  // clears it in time.
  void Install() {
    G::KnownDeviceHook = [](const fw::Text&) { return true; };
    G::CommandRunnerHook = [this](const fw::Text& cmd) -> fw::Text {
      if (cmd == "mount") return mounts;
      // This test comes before the one for "diskutil info", so a command holding both texts gets
      // the Leaf answer, whatever its device.
      if (fw::Contains(cmd, "grep Leaf")) return "    \"Leaf\" = Yes\r";
      if (fw::Contains(cmd, "diskutil info")) {
        // The quotes are part of the match: a question about 'disk1s2' must not be answered from
        // an entry for disk1, whose name is the start of the longer one.
        for (auto& [dev, fsname] : formats)
          if (fw::Contains(cmd, "'" + dev + "'")) return "   File System:   " + fsname + "\r";
      }
      return "";
    };
  }
};

// Separators are rows too and come out as "-", so a position in the result is also the menu's
// ListIndex.
std::vector<std::string> Rows(const fw::PopupMenu& m) {
  std::vector<std::string> rows;
  for (int i = 0; i < m.ListCount(); ++i) rows.push_back(m.List(i));
  return rows;
}

void Press(fw::Window& w, Qt::Key key) {
  QTest::keyClick(w.TopWidget(), key);
}

// Counts by dynamic type, so a window of a class derived from T is counted as well.
template <class T>
int OpenCount() {
  int n = 0;
  for (auto& w : fw::Windows())
    if (dynamic_cast<T*>(w.get())) ++n;
  return n;
}

// Every test starts with the worked example in gDrives, faked command answers and a Window1 that
// has not been filled yet. A test fills the menus itself, through UpdateData or by calling
// Thread1_Run.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestArtwork();
    G::Global_SetSeparators();
    G::gDoQuit = false;
    G::gCDBuild = false;
    G::gApplication_IsFront = false;
    gDriveFunctions::gDriveOldDeviceCount = 0;
    gDriveFunctions::gDriveOldDriveCount = 0;
    sys::SetResourcesFolder(GLM_RESOURCES_DIR);
    // The hooks and the table are set up before the window is made, so whatever it asks for from
    // its creation on meets the faked answers and the worked example.
    fake.Install();
    WorkedExample();
    w = fw::Instance<Window1>();
  }
  void TearDown() override {
    // The dialog callbacks refer to local variables of the test body, which are gone by now. They
    // have to stop before the reset below can run any events.
    testsupport::StopDialogWatches();
    // With this flag set a closing window does not ask whether to quit, so the reset cannot get
    // stuck in a question nobody answers. It is cleared again for the next test.
    G::gDoQuit = true;
    fwtest::ResetFramework();
    G::gDoQuit = false;
    // This hook points into the fixture's fake, or into a finished test's locals, and must not
    // survive either.
    G::CommandRunnerHook = nullptr;
    G::KnownDeviceHook = nullptr;
    fw::DialogHook = nullptr;
    fw::OpenerHook = nullptr;
    gDrives.reset();
  }
  FakeSystem fake;
  // Holding the window here keeps the object alive after Close, so tests can still ask it for
  // IsOpen.
  std::shared_ptr<Window1> w;
};

// The table pins the order in which the controls are made as well as their places. An index of -1
// marks a control that is not part of a control array.
TEST_F(MainWindow, ControlsInCreationOrderWithTheirPlaces) {
  struct Expect {
    std::string name;
    int index, left, top, width, height;
    std::string parent;  // "" for the window
  } table[] = {
      {"Rectangle2", -1, 451, 208, 450, 200, ""},
      {"Rectangle1", -1, 451, 8, 450, 200, ""},
      {"back", 0, 451, 8, 450, 28, "Rectangle1"},
      {"back", 1, 451, 207, 450, 28, ""},
      {"Rectangle3", -1, 451, 408, 450, 200, ""},
      {"Canvas1", -1, -1, 8, 440, 600, ""},
      {"progress", -1, 9, 583, 414, 12, "Canvas1"},
      {"DriveArbiter", -1, 0, 0, 0, 0, ""},
      {"gDriveBuildDriveListClass1", -1, 0, 0, 0, 0, ""},
      {"Refresher", -1, 0, 0, 0, 0, ""},
      {"PopupMenu1", 0, 611, 166, 270, 30, "Rectangle1"},
      {"PopupMenu1", 1, 611, 366, 270, 30, "Rectangle2"},
      {"PopupMenu1", 2, 611, 566, 270, 30, "Rectangle3"},
      {"status", -1, 9, 518, 414, 20, "Canvas1"},
      {"desc", 0, 611, 51, 270, 85, "Rectangle1"},
      {"desc", 1, 611, 251, 270, 85, "Rectangle2"},
      {"desc", 2, 611, 444, 270, 108, "Rectangle3"},
      {"subbutton", 0, 461, 166, 128, 30, "Rectangle1"},
      {"subbutton", 1, 461, 366, 128, 30, "Rectangle2"},
      {"subbutton", 2, 461, 566, 128, 30, "Rectangle3"},
      {"back", 2, 451, 407, 450, 28, ""},
      {"back", 3, -1, 618, 902, 28, ""},
      {"Thread1", -1, 0, 0, 0, 0, ""},
      {"buttons", 0, 461, 37, 128, 128, "Rectangle1"},
      {"buttons", 1, 461, 237, 128, 128, "Rectangle2"},
      {"buttons", 2, 461, 437, 128, 128, "Rectangle3"},
  };
  const auto& controls = w->Controls();
  // This has to stop the test on a mismatch, since the loop below uses the same index for both
  // lists.
  ASSERT_EQ(controls.size(), std::size(table));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto& e = table[i];
    EXPECT_EQ(controls[i]->Name(), e.name) << i;
    EXPECT_EQ(controls[i]->Index(), e.index) << i;
    // Only a RectControl has a place and a parent to compare. For other controls just the name and
    // index are checked, and the rest of their table row has no effect.
    if (auto r = std::dynamic_pointer_cast<fw::RectControl>(controls[i])) {
      EXPECT_EQ(r->Left(), e.left) << e.name << e.index;
      EXPECT_EQ(r->Top(), e.top) << e.name << e.index;
      EXPECT_EQ(r->Width(), e.width) << e.name << e.index;
      EXPECT_EQ(r->Height(), e.height) << e.name << e.index;
      const auto parent = r->Parent();
      EXPECT_EQ(parent ? parent->Name() : "", e.parent) << e.name << e.index;
    }
  }
  // The bottom strip is 902 wide from -1, covering columns -1 to 900, while the window shows 0 to
  // 899. The left and right lines of the strip's frame thus fall just outside the window.
  EXPECT_EQ(w->Width(), 900);
  EXPECT_EQ(w->Height(), 645);
  EXPECT_FALSE(w->Resizeable());
  EXPECT_EQ(w->Title(), "Gleanmaster");
  // The device cycle test allows 3000 plus 20000 for a new disk to show up, so a longer period
  // here has to be matched there.
  EXPECT_EQ(w->DriveArbiter->Period(), 3000);
  EXPECT_EQ(w->DriveArbiter->Mode(), 2);
  EXPECT_EQ(w->Refresher->Mode(), 0);
}

TEST_F(MainWindow, UntilTheFirstBuildThePanelsAreOff) {
  EXPECT_EQ(w->status->Text(), "");
  // The maximum is 0 here and 100 after a finished fill. Other tests wait for the 100 as the sign
  // that the fill is done.
  EXPECT_EQ(w->progress->Maximum(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w->PopupMenu1[i]->ListCount(), 0);
    EXPECT_FALSE(w->PopupMenu1[i]->Enabled());
    EXPECT_FALSE(w->desc[i]->Enabled());
    EXPECT_FALSE(w->subbutton[i]->Enabled());
    EXPECT_FALSE(w->buttons[i]->flag_enabled);
    EXPECT_TRUE(w->buttons[i]->picture_image != nullptr) << i;
  }
  // The descriptions draw greyed while disabled.
  ASSERT_NE(w->desc[0]->Widget(), nullptr);
  EXPECT_FALSE(w->desc[0]->Widget()->isEnabled());
  EXPECT_NE(w->desc[0]->Widget()->palette().color(QPalette::Disabled, QPalette::WindowText),
            QColor(Qt::black));
  EXPECT_EQ(w->subbutton[0]->Caption(), "Undelete");
  EXPECT_EQ(w->subbutton[1]->Caption(), "Retrove");
  EXPECT_EQ(w->subbutton[2]->Caption(), "Expert");
  EXPECT_EQ(w->buttons[0]->HelpTag(),
            "Click here to undelete files from the drive selected in the popup menu.");
  EXPECT_EQ(w->subbutton[2]->HelpTag(), "Click here to open the retrove window in expert mode.");
  // The same window a second time, controls not made again.
  EXPECT_EQ(fw::Instance<Window1>(), w);
  // 26 is also the number of rows in the table of the creation order test; a control added to the
  // window changes both.
  EXPECT_EQ(w->Controls().size(), 26u);
}

TEST_F(MainWindow, WorkedExampleRowsAndRowMaps) {
  w->UpdateData();
  // The thread's state alone would not prove that the fill has run. The maximum reaches 100 only
  // with it, and the rows in the last menu show that the menus were filled.
  ASSERT_TRUE(fwtest::RunUntil([&] {
    return w->Thread1->State() == fw::Thread::NotRunning && w->progress->Maximum() == 100 &&
           w->PopupMenu1[2]->ListCount() > 0;
  }));
  using V = std::vector<std::string>;
  EXPECT_EQ(Rows(*w->PopupMenu1[0]), V({"Data 512.0 MB"}));
  EXPECT_EQ(w->drive0, V({"disk1s2"}));
  // There is no "(Not Mounted)" here because the mount table lists disk1s2, a slice of disk1.
  EXPECT_EQ(Rows(*w->PopupMenu1[1]), V({"Ext 1.00 GB /dev/disk1 "}));
  EXPECT_EQ(w->drive1, V({"disk1"}));
  // The third menu has two parts: first the volumes of the first menu, then, after a separator,
  // all the devices grouped by disk. Data therefore appears twice, in rows 0 and 4.
  EXPECT_EQ(Rows(*w->PopupMenu1[2]), V({"Data 512.0 MB", "-", " /dev/disk1 Ext 1.00 GB",
                                        " /dev/disk1s1 512.0 MB", " /dev/disk1s2 Data 512.0 MB"}));
  // A separator has an empty entry in the row map, which keeps every later row at the same index
  // in the menu and the map.
  EXPECT_EQ(w->drive2, V({"disk1s2", "", "disk1", "disk1s1", "disk1s2"}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(w->PopupMenu1[i]->Enabled());
    EXPECT_TRUE(w->desc[i]->Enabled());
    EXPECT_TRUE(w->subbutton[i]->Enabled());
    EXPECT_TRUE(w->buttons[i]->flag_enabled);
    EXPECT_EQ(w->PopupMenu1[i]->ListIndex(), 0);
  }
  EXPECT_EQ(w->status->Text(), "");
  EXPECT_EQ(w->progress->Value(), 0);
}

TEST_F(MainWindow, RowTextsForTheLessCommonRecords) {
  fake.mounts = "/dev/disk2 on /mnt (msdos)\r";  // no slice of disk1 mounted; disk2 itself
  fake.formats["disk3s1"] = "NTFS";
  fake.formats["disk4s1"] = "MS-DOS";
  gDrives->AddItem(Record("disk2", {{"Whole", "Yes"}, {"Drive Title", "Bare"}, {"Size", kGB}}));
  gDrives->AddItem(
      Record("disk3s1", {{"Mounted", "true"}, {"DisplayName", "Win"}, {"Size", kHalfGB}}));
  gDrives->AddItem(Record("disk4s1", {{"Mounted", "true"},
                                      {"DisplayName", "Stick"},
                                      {"Size", kHalfGB},
                                      {"Content", "DOS_FAT_32"}}));
  // Without a size the disk gets no row in either device menu, but its group still brings a
  // separator. That is why two "-" rows follow each other near the end of the third menu.
  gDrives->AddItem(Record("disk5", {{"Whole", "Yes"}, {"Drive Title", "Empty"}}));  // no size
  // Grouping looks at neighbours in the table, not at the whole of it. Coming after disk5, this
  // slice opens a group of its own instead of joining the first disk1 group.
  gDrives->AddItem(Record("disk1s3", {{"Size", kHalfGB}}));  // disk1 again, after others
  // Called directly, the fill runs on the test's own thread and is complete when the call returns,
  // so no waiting is needed.
  w->Thread1_Run();
  using V = std::vector<std::string>;
  // Data (HFS) and Stick (FAT) only; NTFS is left out.
  EXPECT_EQ(Rows(*w->PopupMenu1[0]), V({"Data 512.0 MB", "Stick 512.0 MB"}));
  // The mark follows the mount table and looks for slices. Disk1 gets it although the record of
  // disk1s2 says mounted, and disk2 gets it although the table lists disk2 itself.
  EXPECT_EQ(Rows(*w->PopupMenu1[1]),
            V({"Ext 1.00 GB /dev/disk1  (Not Mounted)", "Bare 1.00 GB /dev/disk2  (Not Mounted)"}));
  EXPECT_EQ(Rows(*w->PopupMenu1[2]),
            V({"Data 512.0 MB", "Stick 512.0 MB", "-", " /dev/disk1 Ext 1.00 GB",
               " /dev/disk1s1 512.0 MB", " /dev/disk1s2 Data 512.0 MB", "-",
               " /dev/disk2 Bare 1.00 GB", "-", " /dev/disk3s1 512.0 MB", "-",
               " /dev/disk4s1 512.0 MB", "-", "-", " /dev/disk1s3 512.0 MB"}));
  EXPECT_EQ(w->drive2, V({"disk1s2", "disk4s1", "", "disk1", "disk1s1", "disk1s2", "", "disk2", "",
                          "disk3s1", "", "disk4s1", "", "", "disk1s3"}));
  // A menu's ListIndex is used directly as an index into its row map, so the two must have the
  // same length, separators included.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(w->PopupMenu1[i]->ListCount(), static_cast<int>((i == 0   ? w->drive0
                                                               : i == 1 ? w->drive1
                                                                        : w->drive2)
                                                                  .size()));
}

TEST_F(MainWindow, EmptyTableGivesEmptyMenusWithoutSelection) {
  gDrives = std::make_shared<gTypeValueArray>();
  w->Thread1_Run();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w->PopupMenu1[i]->ListCount(), 0);
    EXPECT_EQ(w->PopupMenu1[i]->ListIndex(), -1);
  }
  EXPECT_TRUE(w->drive0.empty() && w->drive1.empty() && w->drive2.empty());
  EXPECT_EQ(w->progress->Maximum(), 100);
  // The button is switched on by hand so that the action is tried with no row chosen, where
  // ListIndex is -1 and the row map is empty.
  w->buttons[0]->Disable(false);
  w->buttons[0]->DoAction();  // nothing to open
  EXPECT_EQ(OpenCount<DriveRetroveUndeleteWindow>(), 0);
}

TEST_F(MainWindow, SelectionFollowsTheDeviceAcrossARebuild) {
  w->Thread1_Run();
  w->PopupMenu1[1]->ListIndex(0);  // disk1
  w->PopupMenu1[2]->ListIndex(4);  // disk1s2 in the grouped part
  w->PopupMenu1[0]->ListIndex(0);  // disk1s2

  // A disk with a FAT volume comes in front of the chosen ones.
  fake.formats["disk0s1"] = "MS-DOS";
  // AddItem would append, so the records go straight into the array's front. The slice is inserted
  // first and the disk second, which leaves disk0 before disk0s1.
  auto& a = gDrives->myarray;
  a.insert(a.begin(),
           Record("disk0s1", {{"Mounted", "true"}, {"DisplayName", "Cam"}, {"Size", kHalfGB}}));
  a.insert(a.begin(), Record("disk0", {{"Whole", "Yes"}, {"Drive Title", "Card"}, {"Size", kGB}}));
  w->Thread1_Run();
  ASSERT_EQ(w->drive2, std::vector<std::string>({"disk0s1", "disk1s2", "", "disk0", "disk0s1", "",
                                                 "disk1", "disk1s1", "disk1s2"}));
  // The chosen rows are checked through the row maps: disk1 has moved from row 0 to row 1 and must
  // still be the choice.
  EXPECT_EQ(w->drive1[w->PopupMenu1[1]->ListIndex()], "disk1");
  EXPECT_EQ(w->PopupMenu1[2]->ListIndex(), 8);  // the grouped part's disk1s2, not row 1
  EXPECT_EQ(w->drive0[w->PopupMenu1[0]->ListIndex()], "disk1s2");

  // The first part's entry of a volume listed twice stays in the first part.
  w->PopupMenu1[2]->ListIndex(1);
  w->Thread1_Run();
  EXPECT_EQ(w->PopupMenu1[2]->ListIndex(), 1);

  // The chosen device goes: row 0.
  gDrives->RemoveItem("disk1");
  // The records of disk0 and disk0s1 remain, so the menus still have rows and the choice falls
  // back to row 0, not to the -1 of an empty menu.
  gDrives->RemoveItem("disk1s1");
  gDrives->RemoveItem("disk1s2");
  w->Thread1_Run();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->PopupMenu1[i]->ListIndex(), 0) << i;
}

TEST_F(MainWindow, ProgressStaysWithinItsMaximum) {
  // The builder's events are called by hand in the order of a build: start, quantity, then
  // devices. Start puts the maximum back to 0 until the quantity is known.
  w->gDriveBuildDriveListClass1_Start();
  EXPECT_EQ(w->status->Text(), "Searching");
  EXPECT_EQ(w->progress->Maximum(), 0);
  w->gDriveBuildDriveListClass1_GotQuantity(12);
  EXPECT_EQ(w->progress->Maximum(), 12);
  w->gDriveBuildDriveListClass1_GotDevice(5);
  EXPECT_EQ(w->progress->Value(), 5);
  // 19 is more than the announced 12, so the bar stops at 12.
  w->gDriveBuildDriveListClass1_GotDevice(19);  // stale records counted on
  EXPECT_EQ(w->progress->Value(), 12);
  EXPECT_EQ(w->gDriveBuildDriveListClass1->minsize, 0);
  EXPECT_EQ(w->gDriveBuildDriveListClass1->maxsize, 0);
}

TEST_F(MainWindow, ModeButtonsOpenTheirWorkWindows) {
  w->UpdateData();
  ASSERT_TRUE(fwtest::RunUntil([&] {
    return w->Thread1->State() == fw::Thread::NotRunning && w->progress->Maximum() == 100;
  }));
  w->subbutton[0]->Push();
  EXPECT_EQ(OpenCount<DriveRetroveUndeleteWindow>(), 1);
  // The point (10, 10) lies inside the 128 by 128 picture. The picture and the small button below
  // it lead to the same kind of window.
  w->buttons[1]->Event_MouseUp(10, 10);
  w->buttons[1]->Event_MouseUp(10, 10);  // every click opens one more
  EXPECT_EQ(OpenCount<DriveRetroveUndeleteWindow>(), 3);
  std::vector<std::string> titles;
  // Undelete and Retrove share one window class, so the title tells the mode and thedevice shows
  // which row map entry was handed over.
  for (auto& x : fw::Windows())
    if (auto u = std::dynamic_pointer_cast<DriveRetroveUndeleteWindow>(x))
      titles.push_back(u->Title() + ":" + u->thedevice);
  // Sorted because the order of the window list is not what is being checked.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles,
            std::vector<std::string>({"Retrove:disk1", "Retrove:disk1", "Undelete:disk1s2"}));

  // Row 1 maps to an empty device name, and no window may open for that. Row 2, chosen next, is
  // disk1.
  w->PopupMenu1[2]->ListIndex(1);  // a separator
  w->subbutton[2]->Push();
  EXPECT_EQ(OpenCount<DriveRetroveWindow>(), 0);
  w->PopupMenu1[2]->ListIndex(2);
  w->subbutton[2]->Push();
  ASSERT_EQ(OpenCount<DriveRetroveWindow>(), 1);
}

TEST_F(MainWindow, QuitQuestionUnlessQuittingForAReason) {
  struct Case {
    std::string name;
    Qt::Key answer;
    bool staysOpen;
  } cases[] = {{"Cancel by Escape", Qt::Key_Escape, true},
               {"Quit by Return", Qt::Key_Return, false}};
  for (const auto& c : cases) {
    std::string message, right, left;
    // The answer must be arranged before Close, which does not return until the question has been
    // answered.
    WhenDialogOpens([&](gDialogWindow& d) {
      message = d.StaticText1->Text();
      right = d.PushButton3_1->Caption();
      left = d.PushButton3_0->Caption();
      Press(d, c.answer);
    });
    w->Close();
    EXPECT_EQ(message, "Are you sure you wish to quit the program ?") << c.name;
    EXPECT_EQ(right, "Quit") << c.name;
    EXPECT_EQ(left, "Cancel") << c.name;
    EXPECT_EQ(w->IsOpen(), c.staysOpen) << c.name;
  }
}

TEST_F(MainWindow, DoQuitClosesWithoutAQuestion) {
  G::gDoQuit = true;
  bool asked = false;
  // If a question did open, Escape would answer it, so the test would fail on the flag instead of
  // hanging.
  WhenDialogOpens([&](gDialogWindow& d) {
    asked = true;
    Press(d, Qt::Key_Escape);
  });
  // False means that the close is not cancelled.
  EXPECT_FALSE(w->Event_CancelClose(false));
  w->Close();
  fwtest::RunFor(50);
  EXPECT_FALSE(asked);
  EXPECT_FALSE(w->IsOpen());
}

TEST_F(MainWindow, EscapeAsksToQuit) {
  w->Show();
  std::string message;
  WhenDialogOpens([&](gDialogWindow& d) {
    message = d.StaticText1->Text();
    Press(d, Qt::Key_Escape);  // Cancel
  });
  Press(*w, Qt::Key_Escape);
  // Unlike Close in the test before, the key press may return before the question has opened, so
  // the test runs events until the text has been read.
  ASSERT_TRUE(fwtest::RunUntil([&] { return !message.empty(); }));
  // Gives the cancelled dialog time to finish, so that a window closing late would still be
  // noticed.
  fwtest::RunFor(50);
  EXPECT_EQ(message, "Are you sure you wish to quit the program ?");
  EXPECT_TRUE(w->IsOpen());
  // Puts the framework's quit state back, so the second Escape starts a quit like the first one
  // did.
  fw::detail::ResetQuitState();

  WhenDialogOpens([&](gDialogWindow& d) { Press(d, Qt::Key_Return); });  // Quit
  Press(*w, Qt::Key_Escape);
  EXPECT_TRUE(fwtest::RunUntil([&] { return !w->IsOpen(); }));
}

TEST_F(MainWindow, QuestionMarkOpensHelpOtherKeysDoNothing) {
  std::vector<std::string> opened;
  fw::OpenerHook = [&](const std::string& target) {
    opened.push_back(target);
    return true;
  };
  G::myurl = "https://help.example/gleanmaster";
  for (std::string key : {"a", "\r", "\x03", " "}) EXPECT_FALSE(w->Event_KeyDown(key));
  EXPECT_TRUE(opened.empty());
  // The handler returns false for "?" as for the other keys, so only the list of opened targets
  // tells them apart.
  EXPECT_FALSE(w->Event_KeyDown("?"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://help.example/gleanmaster");
  EXPECT_TRUE(w->IsOpen());
}

TEST_F(MainWindow, RescanForcesAnImmediateCheck) {
  EXPECT_FALSE(w->_FileRescan_Action());
  // No real count is ever -1, so the next check is bound to see a difference and ask for a build.
  EXPECT_EQ(gDriveFunctions::gDriveOldDeviceCount, -1);
  EXPECT_EQ(gDriveFunctions::gDriveOldDriveCount, -1);
  EXPECT_TRUE(w->HasMenuHandler("FileRescan"));
  EXPECT_TRUE(w->HasMenuHandler("FileAttachDiskImage"));
  EXPECT_TRUE(w->HasMenuHandler("FileClose"));
  EXPECT_FALSE(w->HasMenuHandler("FileOpen"));
}

TEST_F(MainWindow, AttachingSomethingThatIsNoImageSaysSo) {
  // The fixture's faked answers would hide the outcome, so this test attaches through the real
  // path.
  G::CommandRunnerHook = nullptr;
  G::KnownDeviceHook = nullptr;
  // The spaces and the quotes in the name check that it reaches the command and the message
  // unharmed.
  const fs::path file = fs::temp_directory_path() / "glm mainwindow 'not an image'.txt";
  { std::ofstream(file) << "text"; }
  fw::DialogHook = [&](const fw::DialogRequest&) { return std::optional<fs::path>(file); };
  std::string message;
  WhenDialogOpens([&](gDialogWindow& d) {
    message = d.StaticText1->Text();
    Press(d, Qt::Key_Return);
  });
  // 7 is only a marker. A failed attempt still sets the count to 0, while the cancelled dialog
  // further down must leave the 7 alone.
  gDriveFunctions::gDriveOldDriveCount = 7;
  EXPECT_FALSE(w->_FileAttachDiskImage_Action());
  EXPECT_NE(message.find("could not be attached"), std::string::npos) << message;
  EXPECT_NE(message.find(file.filename().string()), std::string::npos) << message;
  EXPECT_EQ(message.find("hdid"), std::string::npos) << message;  // no command names
  EXPECT_EQ(gDriveFunctions::gDriveOldDriveCount, 0);
  fs::remove(file);

  // A cancelled dialog changes nothing.
  fw::DialogHook = [&](const fw::DialogRequest&) { return std::optional<fs::path>(); };
  gDriveFunctions::gDriveOldDriveCount = 7;
  message.clear();
  EXPECT_FALSE(w->_FileAttachDiskImage_Action());
  EXPECT_EQ(gDriveFunctions::gDriveOldDriveCount, 7);
}

// Columns of the picture's dark pixels in rows y0..y1, between x0 and x1.
std::pair<int, int> DarkColumns(const fw::Picture& p, int x0, int x1, int y0, int y1) {
  // The first dark column sets lo and each later one moves hi. One dark pixel is enough for a
  // column, hence the break. Without any, both stay -1, which callers check through lo.
  int lo = -1, hi = -1;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      if (p.Image().pixelColor(x, y).lightness() < 100) {
        if (lo < 0) lo = x;
        hi = x;
        break;
      }
  return {lo, hi};
}

TEST_F(MainWindow, StripsCentreTheirTextsInAFrame) {
  struct Case {
    int index;
    int width;
  } cases[] = {{0, 450}, {1, 450}, {2, 450}, {3, 902}};
  for (const auto& c : cases) {
    fw::Picture strip(c.width, 28);
    // The paint handler is called directly on a picture of the strip's size, so the test needs no
    // window on the screen.
    w->back_Paint(*w->back[c.index], strip.GetGraphics());
    EXPECT_EQ(strip.Pixel(0, 0), 0u) << c.index;
    EXPECT_EQ(strip.Pixel(c.width - 1, 27), 0u) << c.index;
    // The search leaves out the outer rows and columns, where the dark frame would otherwise be
    // taken for text.
    auto [lo, hi] = DarkColumns(strip, 2, c.width - 3, 4, 22);
    ASSERT_GE(lo, 0) << c.index;
    // For a width of 450 the text's middle must lie within 3 of 225, for 902 within 3 of 451.
    EXPECT_NEAR((lo + hi) / 2.0, c.width / 2.0, 3) << c.index;
  }
}

TEST_F(MainWindow, WelcomeCanvasTitleBodyAndPicture) {
  fw::Picture canvas(440, 600);
  w->Canvas1_Paint(canvas.GetGraphics());
  EXPECT_EQ(canvas.Pixel(0, 0), 0u);
  EXPECT_EQ(canvas.Pixel(439, 599), 0u);
  EXPECT_EQ(canvas.Pixel(300, 590), 0xFFFFFFu);
  // Title centred on its baseline at 220; body from x = 10 below it.
  auto [lo, hi] = DarkColumns(canvas, 2, 437, 206, 222);
  ASSERT_GE(lo, 0);
  EXPECT_NEAR((lo + hi) / 2.0, 220, 3);
  auto body = DarkColumns(canvas, 2, 437, 240, 252);
  // Only the left edge is checked, since the body text is not centred.
  EXPECT_NEAR(body.first, 10, 3);
  // The picture: 128 x 128 from (156, 10), its reflection below it.
  EXPECT_NE(canvas.Pixel(220, 74), 0xFFFFFFu);
  // Column 100 is left of the picture, which starts at 156, and must stay white. The point checked
  // before is the picture's centre: 156 + 64 = 220 and 10 + 64 = 74.
  EXPECT_EQ(canvas.Pixel(100, 74), 0xFFFFFFu);
}

TEST_F(MainWindow, HandCursorOverAnEnabledModeButton) {
  w->buttons[0]->Event_MouseEnter();
  EXPECT_EQ(w->buttons[0]->MouseCursor(), nullptr);  // disabled until a build
  // Nothing waits for the fill here: the button must already be enabled when UpdateData returns.
  w->UpdateData();
  w->buttons[0]->Event_MouseEnter();
  EXPECT_NE(w->buttons[0]->MouseCursor(), nullptr);
  w->buttons[0]->Event_MouseExit();
  EXPECT_EQ(w->buttons[0]->MouseCursor(), nullptr);
  w->subbutton[0]->Event_MouseEnter();
  EXPECT_NE(w->subbutton[0]->MouseCursor(), nullptr);
  w->subbutton[0]->Event_MouseExit();
  EXPECT_EQ(w->subbutton[0]->MouseCursor(), nullptr);
}

TEST_F(MainWindow, ClicksOnThePictureCountOnlyInsideItsEdges) {
  w->Show();
  w->UpdateData();
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->Thread1->State() == fw::Thread::NotRunning; }));
  auto* widget = w->buttons[1]->Widget();
  ASSERT_NE(widget, nullptr);
  // The point is relative to the button: x = 0 lies on its left edge and does not count, while
  // (64, 64) is the middle.
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(0, 64));
  EXPECT_EQ(OpenCount<DriveRetroveUndeleteWindow>(), 0);
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(64, 64));
  EXPECT_EQ(OpenCount<DriveRetroveUndeleteWindow>(), 1);
  w->buttons[1]->Disable(true);
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(64, 64));
  EXPECT_EQ(OpenCount<DriveRetroveUndeleteWindow>(), 1);
}

TEST_F(MainWindow, BootDiscMountsEveryNumberedDiskFirst) {
  std::vector<std::string> commands;
  const std::string folder = devmap::DeviceFolder();
  // Replaces the fixture's hook to record each command. The listing is answered with two disks,
  // and everything else gets an empty answer.
  G::CommandRunnerHook = [&](const fw::Text& cmd) -> fw::Text {
    commands.push_back(cmd);
    if (fw::BeginsWith(cmd, "ls ")) return folder + "disk0\r" + folder + "disk1\r";
    return "";
  };
  G::gCDBuild = true;
  gDriveFunctions::gDriveOldDriveCount = 5;
  w->_FileRescan_Action();
  // Two commands are expected: the listing, then one line that joins the mounts of disk0 to disk3
  // and a final mount with semicolons.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], "ls " + folder + "disk?");
  EXPECT_EQ(commands[1],
            "disktool -m disk0;disktool -m disk1;disktool -m disk2;disktool -m disk3;mount");
  EXPECT_EQ(gDriveFunctions::gDriveOldDriveCount, -1);

  G::gCDBuild = false;
  commands.clear();
  // With gCDBuild off, a rescan only resets the counts and runs no command itself.
  w->_FileRescan_Action();
  EXPECT_TRUE(commands.empty());
}

}  // namespace
