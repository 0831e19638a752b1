#pragma once
// The small floating window that follows one long operation of its owner (a
// scan, a recovery, an archive, a count pass): byte count against a total,
// file count, bad-block count, a status line, a bar and a Stop button.
//
// Owners create it with fw::New<DriveRetroveProgressWindow>() (it is shown
// from its creation), feed it through the setters, read `cancelled` and
// close it. The file count, the fractional file count, the bar's value, the
// status and a non-zero byte count each reach the screen at most once in any
// second (more than one second after that item was last shown); the rest is
// never held back. Setters on a closed window change nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/text.h"
#include "framework/window.h"

namespace fw {
class ProgressBar;
class PushButton;
class Rectangle;
class StaticText;
class Timer;
}  // namespace fw

class DriveRetroveProgressWindow : public fw::Window {
 public:
  void Layout() override;
  void CreateControls() override;
  void _CreateControls0();

  // ---- setters ----
  void SetByteCount(double bytes);
  void SetTotalSize(double bytes);
  void SetFileCount(std::int32_t n);
  void SetFileCountFractional(std::int32_t done, std::int32_t total);
  void SetProgressMaximum(std::int32_t n);
  void SetProgressValue(std::int32_t n);
  void SetStatus(const fw::Text& text);
  void SetBadBlockCount(std::int32_t n);

  // Stop: sets `cancelled` and tells the owner (onStop).
  void PushButton1_Action();
  // Closed by the user (the window manager's close box): counts as Stop.
  void Event_Close() override;
  // The owner's reaction to Stop or to a close by the user; the owner clears
  // it before it closes the window itself.
  std::function<void()> onStop;

  // The clock the throttle reads, in seconds (tests set it; empty: the
  // current date and time, with fractions).
  static inline std::function<double()> ClockHook;

  // ---- properties ----
  bool cancelled = false;
  double max = 0;
  // When throttled item i was last shown: 0 file count, 1 fractional file
  // count, 2 bar value, 3 status, 4 byte count (5 unused).
  std::array<double, 6> lastupdate{};

  // ---- controls, in the order of creation ----
  std::shared_ptr<fw::Rectangle> Rectangle1;
  std::shared_ptr<fw::StaticText> status;
  std::shared_ptr<fw::ProgressBar> ProgressBar1;
  std::shared_ptr<fw::StaticText> bytecount;
  std::shared_ptr<fw::StaticText> maxcount;
  std::shared_ptr<fw::StaticText> StaticText3;
  std::shared_ptr<fw::StaticText> filecount;
  std::shared_ptr<fw::PushButton> PushButton1;
  std::shared_ptr<fw::StaticText> StaticText4;
  std::shared_ptr<fw::StaticText> badblockcount;
  // Shows a file count that the throttle held back once its second is over,
  // so the count never stays behind the owner's.
  std::shared_ptr<fw::Timer> Timer_FileCount;

 private:
  std::int32_t pendingfilecount_ = -1;
  // True (and the time stamp taken) when item i may be shown now.
  bool Local_Due(int item);
};
