#pragma once
// Calendar dates in local time. TotalSeconds counts whole seconds since
// 1 January 1904 00:00 local time.

#include "framework/text.h"

namespace fw {

class Date {
 public:
  // The current date and time.
  Date();
  // A given local date and time; out-of-range fields roll over.
  Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

  double TotalSeconds() const { return total_; }
  void SetTotalSeconds(double seconds);

  int Year() const { return year_; }
  int Month() const { return month_; }
  int Day() const { return day_; }
  int Hour() const { return hour_; }
  int Minute() const { return minute_; }
  int Second() const { return second_; }
  int DayOfWeek() const { return weekday_ + 1; }  // 1 = Sunday

  // English forms: "Monday, December 21, 2026", "12/21/2026",
  // "2:17:05 PM", "2:17 PM".
  Text LongDate() const;
  Text ShortDate() const;
  Text LongTime() const;
  Text ShortTime() const;

 private:
  void FromUnix(long long unixSeconds);
  double total_ = 0;
  int year_ = 1904, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0, weekday_ = 5;
};

}  // namespace fw
