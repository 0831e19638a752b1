// Window construction order, implicit instances and closed windows.
#include "framework/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/canvas.h"
#include "framework/checkbox.h"
#include "framework/errors.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/timer.h"
#include "fw_test_support.h"

namespace {

// Checks a window's life from construction to close, and how its controls, mouse presses, file
// drops and placement behave. fw::New runs Layout, CreateControls, AddMenuHandlers and then the
// Constructor; completing the construction raises the open events, controls first and the window
// last. Small window classes override these steps and record what happens, OrderWindow in the
// shared events list and the others in their own members. The placement test goes through the
// steps by hand, because it must set members before Layout reads them.
std::vector<std::string> events;

// Writes an entry for each step, so one comparison of the list checks the whole construction
// order.
class OrderWindow : public fw::Window {
 public:
  void Layout() override {
    events.push_back("layout");
    Title("Order");
    SetSize(300, 200);
  }
  void CreateControls() override {
    auto b = Add<fw::PushButton>("PushButton1");
    events.push_back("control PushButton1");
    b->Caption("OK");
    // Only stored here; it is called when construction completes, in the order in which the
    // controls were added.
    b->onOpen = [](fw::PushButton&) { events.push_back("open PushButton1"); };
    auto c = Add<fw::CheckBox>("CheckBox1");
    events.push_back("control CheckBox1");
    c->onAction = [](fw::CheckBox& cb) {
      events.push_back(std::string("action CheckBox1 ") + (cb.Value() ? "on" : "off"));
    };
    c->onOpen = [](fw::CheckBox&) { events.push_back("open CheckBox1"); };
  }
  void AddMenuHandlers() override {
    events.push_back("menu handlers");
    AddMenuHandler("FileClose", [this] {
      Close();
      return false;
    });
  }
  // The arguments come from fw::New. With complete false it returns before CompleteConstruction,
  // and the window ends up abandoned instead of open.
  void Constructor(const std::string& arg, bool complete) {
    events.push_back("constructor " + arg);
    // The controls exist by now, and setting the value raises the check box's action ahead of the
    // open events.
    Get<fw::CheckBox>("CheckBox1")->Value(true);
    if (!complete) return;
    CompleteConstruction();
    // The open events have been raised when the call returns, so this entry comes last.
    events.push_back("after complete");
  }
  void Event_Open() override { events.push_back("open window"); }
  void Event_Close() override { events.push_back("close window"); }
};

// Has no Constructor, so New opens it without further help. Its one-shot timer is armed while the
// controls are being created.
class PlainWindow : public fw::Window {
 public:
  void CreateControls() override {
    auto t = Add<fw::Timer>("Timer1");
    t->Period(20);
    t->Mode(1);
    t->onAction = [this](fw::Timer&) { ++fired; };
  }
  int fired = 0;
};

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { events.clear(); }
  void TearDown() override { fwtest::ResetFramework(); }
};

using WindowConstruction = Fixture;

TEST_F(WindowConstruction, RunsStepsInOrderAndOpensLast) {
  auto w = fw::New<OrderWindow>("dev", true);
  std::vector<std::string> want = {"layout",           "control PushButton1", "control CheckBox1",
                                   "menu handlers",    "constructor dev",     "action CheckBox1 on",
                                   "open PushButton1", "open CheckBox1",      "open window",
                                   "after complete"};
  EXPECT_EQ(events, want);
  EXPECT_TRUE(w->IsOpen());
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(fw::FrontWindow(), w);
}

TEST_F(WindowConstruction, ConstructorReturningEarlyLeavesNoWindow) {
  auto w = fw::New<OrderWindow>("dev", false);
  // w still holds the object, so its state can be read although its controls are gone and it no
  // longer counts as a window.
  EXPECT_EQ(w->GetState(), fw::Window::State::Abandoned);
  EXPECT_EQ(std::count(events.begin(), events.end(), "open window"), 0);
  EXPECT_THROW(w->Get<fw::PushButton>("PushButton1"), fw::NilObjectException);
  EXPECT_EQ(fw::WindowCount(), 0);
}

TEST_F(WindowConstruction, ClosedWindowRaisesNilOnControlAccessAndKeptControlsChangeNothing) {
  auto w = fw::New<OrderWindow>("dev", true);
  // Fetched before Close, since Get throws on a closed window.
  auto button = w->Get<fw::PushButton>("PushButton1");
  w->Close();
  EXPECT_EQ(events.back(), "close window");
  EXPECT_FALSE(w->IsOpen());
  EXPECT_THROW(w->Get<fw::PushButton>("PushButton1"), fw::NilObjectException);
  // The caller's catch-all discards it.
  bool reached = false;
  // Get throws inside, so reached stays false, and CatchAll returns normally even without a
  // handler.
  fw::CatchAll([&] {
    w->Get<fw::StaticText>("PushButton1");
    reached = true;
  });
  EXPECT_FALSE(reached);
  // A control kept from the closed window is nil too; nothing changes.
  EXPECT_THROW(button->Caption("later"), fw::NilObjectException);
  EXPECT_EQ(button->Caption(), "OK");  // reading gives the last value
  EXPECT_EQ(button->Widget(), nullptr);
}

TEST_F(WindowConstruction, LookupErrorsAreTypedExceptions) {
  auto w = fw::New<OrderWindow>("dev", true);
  // The two failures are told apart: here the name is found but the type is wrong, while the next
  // line finds no control at all.
  EXPECT_THROW(w->Get<fw::StaticText>("PushButton1"), fw::TypeMismatchException);
  EXPECT_THROW(w->Get<fw::PushButton>("NoSuchControl"), fw::NilObjectException);
  EXPECT_NO_THROW(w->Get<fw::PushButton>("pushbutton1"));  // names ignore case
}

TEST_F(WindowConstruction, ImplicitInstanceIsTheOpenOneUntilClosed) {
  // Instance makes the window on the first call and returns the same one while it is open. A
  // closed one is replaced by a new object, not opened again.
  auto a = fw::Instance<PlainWindow>();
  auto b = fw::Instance<PlainWindow>();
  EXPECT_EQ(a, b);
  a->Close();
  auto c = fw::Instance<PlainWindow>();
  // a still holds the closed window, so c cannot have been given the same address by chance.
  EXPECT_NE(a, c);
  EXPECT_TRUE(c->IsOpen());
}

TEST_F(WindowConstruction, TimersOfAClosedWindowNeverFire) {
  auto w = fw::New<PlainWindow>();
  auto kept = w->Get<fw::Timer>("Timer1");
  w->Close();
  // Four times the 20 ms period, so a timer that survived the close would have fired by now.
  fwtest::RunFor(80);
  EXPECT_EQ(w->fired, 0);
  EXPECT_EQ(kept->Mode(), 0);
  kept->Mode(1);  // re-arming a dead window's timer does nothing
  fwtest::RunFor(60);
  EXPECT_EQ(w->fired, 0);
}

TEST_F(WindowConstruction, ControlArraysHaveSparseIndicesAndOneHandler) {
  class ArrayWindow : public fw::Window {
   public:
    void CreateControls() override {
      // Three controls share one name and differ by index. The gaps stay empty, and asking for
      // index 1 throws as an unknown name does.
      for (int i : {0, 2, 5}) {
        auto b = Add<fw::PushButton>("PushButton3", i);
        // One handler serves the three buttons; the sender's index tells which was pressed.
        b->onAction = [this](fw::PushButton& sender) { pressed.push_back(sender.Index()); };
      }
    }
    std::vector<int> pressed;
  };
  auto w = fw::New<ArrayWindow>();
  w->Get<fw::PushButton>("PushButton3", 5)->Push();
  w->Get<fw::PushButton>("PushButton3", 0)->Push();
  EXPECT_EQ(w->pressed, (std::vector<int>{5, 0}));
  EXPECT_THROW(w->Get<fw::PushButton>("PushButton3", 1), fw::NilObjectException);
}

TEST_F(WindowConstruction, AnchorsFollowSizeChanges) {
  class AnchorWindow : public fw::Window {
   public:
    void Layout() override { SetSize(300, 220); }
    void CreateControls() override {
      auto b = Add<fw::PushButton>("Bottom");
      b->SetBounds(160, 175, 130, 30);
      // Only the bottom lock is set: the button keeps its distance to the lower edge and moves
      // down as the window grows, without changing with the width.
      b->SetLocks(false, false, false, true);
      auto s = Add<fw::StaticText>("Stretch");
      s->SetBounds(10, 145, 280, 25);
      // Locked on four sides, the text keeps its margins and stretches instead of moving.
      s->SetLocks(true, true, true, true);
    }
  };
  auto w = fw::New<AnchorWindow>();
  w->Height(280);
  // The height grows from 220 to 280, by 60: the button's top goes from 175 to 235 and the text's
  // height from 25 to 85.
  EXPECT_EQ(w->Get<fw::PushButton>("Bottom")->Top(), 235);
  EXPECT_EQ(w->Get<fw::StaticText>("Stretch")->Height(), 85);
  w->Width(400);
  // The width grows from 300 to 400, so the text goes from 280 to 380, while the button without a
  // right lock stays at 160.
  EXPECT_EQ(w->Get<fw::StaticText>("Stretch")->Width(), 380);
  EXPECT_EQ(w->Get<fw::PushButton>("Bottom")->Left(), 160);
}

}  // namespace

namespace {

// Covers three ways a press can go: the bar sees it and passes it on, the button keeps it, and the
// label has no handler of its own.
class ClickWindow : public fw::Window {
 public:
  std::vector<std::string> clicks;
  void CreateControls() override {
    auto bar = Add<fw::Canvas>("Canvas1", 0);
    bar->SetBounds(0, 0, 100, 28);
    bar->onMouseDown = [this](fw::Canvas& c, int x, int y) {
      clicks.push_back("bar " + std::to_string(c.Index()) + " " + std::to_string(x) + "," +
                       std::to_string(y));
      // False hands the press on to Event_MouseDown of the window.
      return false;
    };
    auto button = Add<fw::Canvas>("Canvas1", 1);
    button->SetBounds(0, 50, 50, 50);
    button->onMouseDown = [](fw::Canvas&, int, int) { return true; };  // takes the press
    button->onMouseUp = [this](fw::Canvas&, int x, int y) {
      clicks.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    auto label = Add<fw::StaticText>("StaticText1");
    label->SetBounds(0, 120, 100, 20);
  }
  bool Event_MouseDown(int x, int y) override {
    clicks.push_back("window " + std::to_string(x) + "," + std::to_string(y));
    return false;
  }
};

TEST_F(WindowConstruction, PressesNotTakenByACanvasReachTheWindow) {
  auto w = fw::New<ClickWindow>();
  QTest::mouseClick(w->Get<fw::Canvas>("Canvas1", 0)->Widget(), Qt::LeftButton, {}, QPoint(10, 5));
  QTest::mouseClick(w->Get<fw::Canvas>("Canvas1", 1)->Widget(), Qt::LeftButton, {}, QPoint(7, 8));
  QTest::mouseClick(w->ContentWidget(), Qt::LeftButton, {}, QPoint(5, 125));  // over the label
  // The press on the bar is logged twice, by the bar and by the window. The button's is logged on
  // release only, at 7,8 counted from the canvas itself; in window coordinates it would be 7,58.
  EXPECT_EQ(w->clicks,
            (std::vector<std::string>{"bar 0 10,5", "window 10,5", "up 7,8", "window 5,125"}));
}

// Opens, waits and closes inside its own Constructor, so fw::New returns a window that is already
// closed but whose result can still be read.
class SelfModalWindow : public fw::Window {
 public:
  bool result = false;
  void CreateControls() override {
    auto t = Add<fw::Timer>("Answer");
    t->Period(30);
    t->onAction = [this](fw::Timer&) {
      result = true;
      Close();
    };
  }
  void Constructor(int) {
    CompleteConstruction();
    // Armed just before the modal loop starts. CreateControls sets only the period, so the answer
    // cannot come while the window is still being built.
    Get<fw::Timer>("Answer")->Mode(1);
    ShowModal();  // returns when the window has closed
  }
};

TEST_F(WindowConstruction, ConstructorThatShowsModallyReturnsWhenClosed) {
  auto w = fw::New<SelfModalWindow>(0);
  EXPECT_TRUE(w->result);
  EXPECT_FALSE(w->IsOpen());
  EXPECT_EQ(fw::WindowCount(), 0);
}

// Shown at the end of its constructor, then modally: a window already
// mapped is not unmapped and mapped again as the same native window (a
// window manager can lose it); the modal loop runs on a shown, exposed window.
class ShownThenModalWindow : public fw::Window {
 public:
  // Native window ids, taken before the modal loop and inside it; 0 means that none was recorded.
  WId shownAs = 0;
  WId modalAs = 0;
  bool visible = false;
  bool exposed = false;
  bool modal = false;
  void Layout() override {
    Frame(fw::Frame::MovableModal);
    Visible(true);
  }
  void CreateControls() override {
    auto t = Add<fw::Timer>("Look");
    t->Period(20);
    t->onAction = [this](fw::Timer&) {
      // Qt gives null while the widget has no native window, hence the checks on h below.
      QWindow* h = TopWidget()->windowHandle();
      exposed = h && h->isExposed();
      // The window system reports exposure some time after the show, so the timer looks again
      // every 20 ms. After the deadline it records what it finds and closes, so the test fails
      // instead of hanging.
      if (!exposed && !deadline.hasExpired()) return;
      visible = TopWidget()->isVisible();
      // Read before Close, which ends the modal state.
      modal = h && QGuiApplication::modalWindow() == h;
      modalAs = h ? h->winId() : 0;
      Close();
    };
  }
  void Constructor() {
    CompleteConstruction();
    // Must be read before ShowModal, which shows the window as a new native one.
    if (QWindow* h = TopWidget()->windowHandle()) shownAs = h->winId();
    // Repeating, since the first look may come before the window is exposed.
    Get<fw::Timer>("Look")->Mode(2);
    ShowModal();
  }

 private:
  QDeadlineTimer deadline{10000};
};

TEST_F(WindowConstruction, WindowShownThenModalIsShownAsNewNativeWindow) {
  auto w = fw::New<ShownThenModalWindow>();
  // Without the two checks against 0, the comparison of the ids would also pass when one of them
  // was not recorded.
  EXPECT_NE(w->shownAs, WId(0));
  EXPECT_NE(w->modalAs, WId(0));
  EXPECT_NE(w->modalAs, w->shownAs);
  EXPECT_TRUE(w->visible);
  EXPECT_TRUE(w->exposed);
  EXPECT_TRUE(w->modal);
  EXPECT_FALSE(w->IsOpen());
}

}  // namespace

namespace {

class DropWindow : public fw::Window {
 public:
  std::vector<std::filesystem::path> dropped;
  void Constructor() {
    AcceptFileDrop("special/any");
    CompleteConstruction();
  }
  void Event_DropObject(const std::vector<std::filesystem::path>& items, int) override {
    dropped = items;
  }
};

TEST_F(WindowConstruction, DroppedFilesReachDropObject) {
  auto w = fw::New<DropWindow>();
  // The Qt events only point to this data and do not own it, so it must outlive both and is
  // deleted at the end.
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/c.png")});
  // A real drag enters before it drops, and accepting the enter event is how a widget tells Qt
  // that it will take the drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w->ContentWidget(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w->ContentWidget(), &drop);
  // File URLs arrive as plain local paths in their order, with the space in the first name intact.
  EXPECT_EQ(w->dropped, (std::vector<std::filesystem::path>{"/tmp/a b.jpg", "/tmp/c.png"}));
  delete mime;
}

// Where windows open: a dialog left to the default placement is centred over
// the front window (or the screen), and every window opens inside the usable
// area of the screen with its title bar, however its layout placed it.
class PlacedWindow : public fw::Window {
 public:
  // Layout reads these members. fw::New would run Layout before a test could change them, so the
  // test builds the window step by step.
  fw::Frame frame = fw::Frame::Document;
  fw::Placement placement = fw::Placement::Default;
  int left = 50, top = 50, width = 300, height = 200;
  void Layout() override {
    Frame(frame);
    Placement(placement);
    SetSize(width, height);
    Left(left);
    Top(top);
  }
};

TEST_F(WindowConstruction, WindowsOpenOverTheirOwnerAndInsideTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  auto owner = std::make_shared<PlacedWindow>();
  owner->placement = fw::Placement::MainScreen;
  owner->width = 500;
  owner->height = 400;
  // Takes the place of fw::New: register, lay out, complete, now that the members are set.
  fw::detail::RegisterBuilding(owner);
  owner->Layout();
  owner->CompleteConstruction();
  const QRect ownerRect = owner->TopWidget()->frameGeometry();
  struct Case {
    const char* name;
    fw::Frame frame;
    fw::Placement placement;
    int left, top, width, height;
    // Whether the window's centre has to match the owner's.
    bool overOwner;
  } cases[] = {
      {"dialog, default placement", fw::Frame::MovableModal, fw::Placement::Default, 50, 50, 430,
       220, true},
      {"modal dialog, default placement", fw::Frame::ModalDialog, fw::Placement::Default, 0, 0, 200,
       100, true},
      {"document at its place", fw::Frame::Document, fw::Placement::Default, 60, 70, 200, 100,
       false},
      {"document off the screen", fw::Frame::Document, fw::Placement::Default, -400, 5000, 200, 100,
       false},
      {"dialog off the right edge", fw::Frame::MovableModal, fw::Placement::ParentWindow, 0, 0,
       area.width() - 100, 100, false},
      {"larger than the screen", fw::Frame::Document, fw::Placement::MainScreen, 0, 0,
       area.width() + 200, area.height() + 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = std::make_shared<PlacedWindow>();
    w->frame = c.frame;
    w->placement = c.placement;
    w->left = c.left;
    w->top = c.top;
    w->width = c.width;
    w->height = c.height;
    fw::detail::RegisterBuilding(w);
    w->Layout();
    w->CompleteConstruction();
    owner->Show();  // the front window again for the next case
    const QRect outer = w->TopWidget()->frameGeometry();
    // The size stays as asked even when it exceeds the screen; only the position is corrected.
    EXPECT_EQ(w->TopWidget()->size(), QSize(c.width, c.height));
    // The title bar adds to the height, so a window fits only if both together do. One that cannot
    // fit must start at the area's top left corner, which keeps its title bar in view.
    if (c.width < area.width() && c.height < area.height() - fw::Window::kFrameTop) {
      // The document laid out at -400, 5000, for example, must have been moved back inside.
      EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y();
    } else {
      EXPECT_EQ(outer.topLeft(), area.topLeft());
    }
    if (c.overOwner) {
      // Two pixels allow for odd sizes being halved.
      EXPECT_LE(std::abs(outer.center().x() - ownerRect.center().x()), 2);
      EXPECT_LE(std::abs(outer.center().y() - ownerRect.center().y()), 2);
    }
    // A place that is already inside the screen is kept exactly.
    if (std::string(c.name) == "document at its place")
      EXPECT_EQ(w->TopWidget()->pos(), QPoint(60, 70));
    // Closed before the next case, so that the owner stays the window to centre over.
    w->CloseNow();
  }
}

// Parent links: a control inside a hidden parent is not shown, keeps its own
// Visible, and shows again with its parent; links that cannot hold are
// refused.
TEST_F(WindowConstruction, ControlsInsideAHiddenParentAreNotShown) {
  auto w = fw::New<fw::Window>();
  auto panel = w->Add<fw::Canvas>("panel");
  auto inner = w->Add<fw::Canvas>("inner");
  auto button = w->Add<fw::PushButton>("button");
  auto hidden = w->Add<fw::StaticText>("hidden");
  // Builds the chain button, inner, panel, with hidden placed directly in panel.
  inner->Parent(panel);
  button->Parent(inner);
  hidden->Parent(panel);
  hidden->Visible(false);
  EXPECT_EQ(button->Parent(), inner);
  EXPECT_EQ(panel->Parent(), nullptr);
  EXPECT_TRUE(button->Shown());
  // Hides the button's grandparent. inner keeps its own Visible, so Shown has to follow the whole
  // chain and not just the direct parent.
  panel->Visible(false);
  EXPECT_FALSE(button->Shown());
  // Visible is the control's own setting and stays true; the Qt widget checked next is what gets
  // hidden.
  EXPECT_TRUE(button->Visible());
  EXPECT_TRUE(button->Widget()->isHidden());
  panel->Visible(true);
  EXPECT_TRUE(button->Shown());
  EXPECT_FALSE(button->Widget()->isHidden());
  EXPECT_FALSE(hidden->Shown());  // its own Visible still holds
  // panel is already an ancestor of button, so this link would close a ring, and a walk up the
  // parents would never end.
  EXPECT_THROW(panel->Parent(button), fw::OutOfBoundsException);
  EXPECT_THROW(panel->Parent(panel), fw::OutOfBoundsException);
  auto other = fw::New<fw::Window>();
  auto stranger = other->Add<fw::Canvas>("stranger");
  // A parent must belong to the same window. The refused link changes nothing, so stranger still
  // has no parent.
  EXPECT_THROW(stranger->Parent(panel), fw::OutOfBoundsException);
  EXPECT_EQ(stranger->Parent(), nullptr);
}

}  // namespace
