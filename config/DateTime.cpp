/*
 * Copies the platform clock's local time into a DateTime and renders dates and times either as
 * bare digit runs or as separated text on a stream; every two-digit field goes through TwoDigits.
 */
#include "DateTime.h"

#include "platform/hooks.h"

namespace {

// Pads values below 10 with one zero: 7 gives "07", 12 gives "12".
std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

void GetDateTime(DateTime& now) {
  const xtplatform::LocalTime local = xtplatform::Now();
  now.year = local.year;
  now.month = local.month;
  now.day = local.day;
  now.hour = local.hour;
  now.minute = local.minute;
  now.second = local.second;
}

std::string FormatDate(const DatePart& date, bool shortYear) {
  std::string year = std::to_string(date.year);
  // Drops the first two digits, so 2026-02-03 becomes "260203".
  if (shortYear) year.erase(0, 2);
  return year + TwoDigits(date.month) + TwoDigits(date.day);
}

std::string FormatTime(const TimePart& time) {
  return TwoDigits(time.hour) + TwoDigits(time.minute) + TwoDigits(time.second);
}

std::string FormatTimeStamp(const DateTime& stamp, bool shortYear) {
  return FormatDate(stamp.GetDatePart(), shortYear) + FormatTime(stamp.GetTimePart());
}

std::ostream& WriteDate(std::ostream& out, const DatePart& date) {
  return out << date.year << '-' << TwoDigits(date.month) << '-' << TwoDigits(date.day);
}

std::ostream& WriteTime(std::ostream& out, const TimePart& time) {
  return out << TwoDigits(time.hour) << ':' << TwoDigits(time.minute) << ':' << TwoDigits(time.second);
}

std::ostream& FormatDateTime(std::ostream& out, const DateTime& stamp) {
  // Date and time share the stream, joined by one blank.
  WriteDate(out, stamp.GetDatePart()) << ' ';
  return WriteTime(out, stamp.GetTimePart());
}
