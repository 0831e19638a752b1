/*
 * Shows the state of a long operation in a fixed-size window and passes the user's wish to stop
 * back to the owner. Values come in through the setters, which look up their control by name and
 * run inside fw::CatchAll with a do-nothing handler. Five kinds of value pass through one
 * throttle, Local_Due, with a time stamp for each; of these, only the plain file count is kept
 * when refused and shown later by a timer. A non-zero total has to be set before byte counts,
 * since they are capped at it. Stop and a close both end in PushButton1_Action.
 */
#include "scan/DriveRetroveProgressWindow.h"

#include <chrono>
#include <utility>

#include "foundation/SharedGlobals.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/color.h"
#include "framework/errors.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/timer.h"

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

namespace {

constexpr fw::Color kTextGrey = fw::HexColor(0x333333);

// The stamps in lastupdate start at 0, so with the real clock the first value of each item passes
// at once. A ClockHook that starts at 0 holds the first values back until it reads more than 1.
double Now() {
  if (DriveRetroveProgressWindow::ClockHook) return DriveRetroveProgressWindow::ClockHook();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<fw::StaticText> Label(fw::Window& w, const char* name, int left, int top, int width,
                                      const fw::Text& text, int align) {
  auto t = w.Add<fw::StaticText>(name);
  t->SetBounds(left, top, width, 20);
  t->TextFont("SmallSystem");
  t->TextSize(0);
  t->TextColor(kTextGrey);
  t->TextAlign(align);
  t->Text(text);
  return t;
}

}  // namespace

void DriveRetroveProgressWindow::Layout() {
  Title(L::kCaption_Retrove());
  SetSize(400, 170);
  // Least and greatest size equal the opening size because the controls sit at fixed coordinates
  // and have no locks to move or stretch them.
  MinWidth(400);
  MinHeight(170);
  MaxWidth(400);
  MaxHeight(170);
  Resizeable(false);
  Frame(fw::Frame::Floating);
  Placement(fw::Placement::ParentWindow);
  CloseButton(false);
  MaximizeButton(false);
  MinimizeButton(true);
  BackColor(fw::kWhite);
  HasBackColor(true);
  Composite(true);
  Visible(true);
}

void DriveRetroveProgressWindow::CreateControls() {
  _CreateControls0();
}

void DriveRetroveProgressWindow::_CreateControls0() {
  Rectangle1 = Add<fw::Rectangle>("Rectangle1");
  Rectangle1->SetBounds(0, 0, 400, 110);
  Rectangle1->FillColor(fw::HexColor(0xE6E6E6));
  Rectangle1->BorderWidth(0);
  Rectangle1->BorderColor(fw::kWhite);

  status =
      Label(*this, "status", 10, 60, 380, L::kCaption_Preparing(), fw::StaticText::AlignCenter);
  status->Italic(true);

  ProgressBar1 = Add<fw::ProgressBar>("ProgressBar1");
  ProgressBar1->SetBounds(10, 85, 380, 12);
  ProgressBar1->Maximum(0);
  ProgressBar1->Value(0);

  bytecount = Label(*this, "bytecount", 10, 10, 90, "-", fw::StaticText::AlignLeft);
  maxcount = Label(*this, "maxcount", 290, 10, 100, "-", fw::StaticText::AlignRight);
  StaticText3 =
      Label(*this, "StaticText3", 95, 10, 100, L::kCaption_Files(), fw::StaticText::AlignRight);
  StaticText3->Bold(true);
  filecount = Label(*this, "filecount", 205, 10, 100, "0", fw::StaticText::AlignLeft);

  PushButton1 = Add<fw::PushButton>("PushButton1");
  PushButton1->SetBounds(90, 125, 220, 30);
  PushButton1->TextFont("SmallSystem");
  PushButton1->TextSize(0);
  PushButton1->HelpTag(L::kText_ButtonCancel());
  PushButton1->Caption(L::kCaption_Stop());
  PushButton1->Cancel(true);
  PushButton1->Default(false);
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };

  StaticText4 =
      Label(*this, "StaticText4", 10, 35, 185, L::kCaption_BadBlocks(), fw::StaticText::AlignRight);
  StaticText4->Bold(true);
  badblockcount = Label(*this, "badblockcount", 205, 35, 100, "0", fw::StaticText::AlignLeft);

  Timer_FileCount = Add<fw::Timer>("Timer_FileCount");
  // Longer than the throttle's second, so a held count is normally due when the timer fires: shown
  // at 10.0 and held at 10.4, it is tried again at about 11.5.
  Timer_FileCount->Period(1100);
  Timer_FileCount->Mode(0);
  Timer_FileCount->onAction = [this](fw::Timer&) {
    // A negative value means that nothing is held, so a negative count that was held back would
    // not be shown.
    if (pendingfilecount_ < 0) return;
    const std::int32_t n = pendingfilecount_;
    // Emptied before the call, because SetFileCount may hold n again: if another count was shown
    // at 11.1, a timer firing at 11.5 comes too early.
    pendingfilecount_ = -1;
    SetFileCount(n);
  };
}

// Asks and records in one step, so a true result uses up the item's second and the caller has to
// show the value. With a stamp of 10.0, a call at 11.0 is refused, while one at 11.1 passes and
// becomes the new stamp.
bool DriveRetroveProgressWindow::Local_Due(int item) {
  const double now = Now();
  // Strictly more than one second: a set-back clock holds the item until it
  // passes its time stamp again.
  if (!(now - lastupdate[item] > 1.0)) return false;
  lastupdate[item] = now;
  return true;
}

void DriveRetroveProgressWindow::SetByteCount(double bytes) {
  fw::CatchAll(
      [&] {
        // Zero blanks the label without asking the throttle or taking a stamp, so it neither waits
        // nor delays the next count.
        if (bytes == 0) {
          Get<fw::StaticText>("bytecount")->Text("");
          return;
        }
        // Looked up before the throttle is asked, so that a lookup that throws does not use up the
        // item's second.
        auto label = Get<fw::StaticText>("bytecount");
        if (!Local_Due(4)) return;
        // With max at 1000, a count of 1200 is shown as 1000.
        label->Text(G::Str_FormatByteCount(bytes > max ? max : bytes));
      },
      G::Global_DoNothing);
}

void DriveRetroveProgressWindow::SetTotalSize(double bytes) {
  fw::CatchAll(
      [&] {
        auto label = Get<fw::StaticText>("maxcount");
        // A zero total returns before max is assigned, so the cap from an earlier total stays in
        // force.
        if (bytes == 0) {
          label->Text("");
          return;
        }
        label->Text(G::Str_FormatByteCount(bytes));
        max = bytes;
      },
      G::Global_DoNothing);
}

void DriveRetroveProgressWindow::SetFileCount(std::int32_t n) {
  fw::CatchAll(
      [&] {
        auto label = Get<fw::StaticText>("filecount");
        if (!Local_Due(0)) {
          // Held back: shown when its second is over, unless a newer count comes first.
          pendingfilecount_ = n;
          // A timer that is already waiting is left alone, so a steady stream of held counts does
          // not put off the display; when it fires it takes the latest n.
          if (Timer_FileCount->Mode() == 0) Timer_FileCount->Mode(1);
          return;
        }
        pendingfilecount_ = -1;
        label->Text(G::Str_Num(n, ",#"));
      },
      G::Global_DoNothing);
}

void DriveRetroveProgressWindow::SetFileCountFractional(std::int32_t done, std::int32_t total) {
  fw::CatchAll(
      [&] {
        auto label = Get<fw::StaticText>("filecount");
        // Writes the same label as SetFileCount but has its own stamp, so neither form delays the
        // other.
        if (!Local_Due(1)) return;
        label->Text(G::Str_Num(done, ",#") + "/" + G::Str_Num(total, ",#"));
      },
      G::Global_DoNothing);
}

void DriveRetroveProgressWindow::SetProgressMaximum(std::int32_t n) {
  fw::CatchAll(
      [&] {
        auto bar = Get<fw::ProgressBar>("ProgressBar1");
        if (bar->Maximum() != n) bar->Maximum(n);
      },
      G::Global_DoNothing);
}

void DriveRetroveProgressWindow::SetProgressValue(std::int32_t n) {
  fw::CatchAll(
      [&] {
        auto bar = Get<fw::ProgressBar>("ProgressBar1");
        // A value refused here is dropped, not kept, so the bar catches up only with a later call.
        // SetStatus treats its text the same way.
        if (!Local_Due(2)) return;
        bar->Value(n);
      },
      G::Global_DoNothing);
}

void DriveRetroveProgressWindow::SetStatus(const fw::Text& text) {
  fw::CatchAll(
      [&] {
        auto label = Get<fw::StaticText>("status");
        if (!Local_Due(3)) return;
        label->Text(text);
      },
      G::Global_DoNothing);
}

void DriveRetroveProgressWindow::SetBadBlockCount(std::int32_t n) {
  fw::CatchAll([&] { Get<fw::StaticText>("badblockcount")->Text(G::Str_Num(n)); },
               G::Global_DoNothing);
}

void DriveRetroveProgressWindow::PushButton1_Action() {
  fw::CatchAll(
      [&] {
        cancelled = true;
        // Emptying onStop before calling it makes the owner's reaction run once, even if it closes
        // the window and Event_Close leads back here. cancelled is already true when the owner is
        // called.
        if (auto stop = std::exchange(onStop, nullptr)) stop();
      },
      G::Global_DoNothing);
}

// A close after the owner has cleared onStop still sets cancelled, but calls nothing.
void DriveRetroveProgressWindow::Event_Close() {
  // The owner clears onStop before closing the window itself; any other
  // close is the user's and stops the operation like the Stop button.
  PushButton1_Action();
}
