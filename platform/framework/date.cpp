/*
 * Converts between local calendar fields and seconds counted from 1904, and formats dates and
 * times as English text. Both constructors and SetTotalSeconds reduce their input to a Unix time
 * and hand it to FromUnix, which sets the total and the calendar fields together, so they stay in
 * step. The formatting methods only read those fields.
 */
#include "framework/date.h"

#include <cmath>
#include <ctime>

namespace fw {
namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr long long kEpochOffset = 2082844800LL;

const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

Text Two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

Text Clock(int hour, int minute, const Text& seconds) {
  // Hours 0 and 12 both show as 12: 0 gives "12 AM", 12 gives "12 PM", 13 gives "1 PM".
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(h12) + ":" + Two(minute) + seconds + (hour < 12 ? " AM" : " PM");
}

}  // namespace

Date::Date() {
  FromUnix(static_cast<long long>(std::time(nullptr)));
}

Date::Date(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime work out whether daylight saving applies on that date; 0 would shift summer
  // times by an hour.
  t.tm_isdst = -1;
  FromUnix(static_cast<long long>(std::mktime(&t)));
}

void Date::SetTotalSeconds(double seconds) {
  // Local seconds back to a Unix time: subtract the zone offset, taken at
  // the time found by a first correction (right across DST changes).
  const long long local = static_cast<long long>(std::floor(seconds)) - kEpochOffset;
  std::time_t guess = static_cast<std::time_t>(local);
  std::tm t{};
  localtime_r(&guess, &t);
  // With local = 7200 at UTC+1, the guess becomes 3600, and the offset in force at that moment is
  // the one used below.
  guess = static_cast<std::time_t>(local - t.tm_gmtoff);
  localtime_r(&guess, &t);
  FromUnix(static_cast<long long>(local - t.tm_gmtoff));
}

void Date::FromUnix(long long unixSeconds) {
  const auto when = static_cast<std::time_t>(unixSeconds);
  std::tm t{};
  localtime_r(&when, &t);
  year_ = t.tm_year + 1900;
  month_ = t.tm_mon + 1;
  day_ = t.tm_mday;
  hour_ = t.tm_hour;
  minute_ = t.tm_min;
  second_ = t.tm_sec;
  weekday_ = t.tm_wday;
  // Adding the zone offset makes the total follow the local clock: Unix time 0 at UTC+1 gives
  // 2082844800 + 3600 = 2082848400.
  total_ = static_cast<double>(unixSeconds + t.tm_gmtoff + kEpochOffset);
}

Text Date::LongDate() const {
  return Text(kDays[weekday_]) + ", " + kMonths[month_ - 1] + " " + std::to_string(day_) + ", " +
         std::to_string(year_);
}

Text Date::ShortDate() const {
  return std::to_string(month_) + "/" + std::to_string(day_) + "/" + std::to_string(year_);
}

Text Date::LongTime() const {
  return Clock(hour_, minute_, ":" + Two(second_));
}

Text Date::ShortTime() const {
  return Clock(hour_, minute_, "");
}

}  // namespace fw
