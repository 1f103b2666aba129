// Local date and time as the logs and file names write them: the capture from
// the local clock (through the platform clock, so tests can fix it) and its
// text forms, digits only (20260203090507) or separated (2026-02-03 09:05:07).
#pragma once

#include <ostream>
#include <string>

struct DatePart {
  int year = 0;   // full, such as 2026
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

struct TimePart {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct DateTime : DatePart, TimePart {
  const DatePart& GetDatePart() const { return *this; }
  const TimePart& GetTimePart() const { return *this; }
};

void GetDateTime(DateTime& now);

// YYYYMMDD, or YYMMDD with the short-year flag.
std::string FormatDate(const DatePart& date, bool shortYear);
// hhmmss.
std::string FormatTime(const TimePart& time);
std::string FormatTimeStamp(const DateTime& stamp, bool shortYear);

// YYYY-MM-DD.
std::ostream& WriteDate(std::ostream& out, const DatePart& date);
// hh:mm:ss.
std::ostream& WriteTime(std::ostream& out, const TimePart& time);
// YYYY-MM-DD hh:mm:ss.
std::ostream& FormatDateTime(std::ostream& out, const DateTime& stamp);
