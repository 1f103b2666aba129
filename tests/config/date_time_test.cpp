/*
 * Checks the date and time text helpers: compact digit stamps with four-digit or two-digit years,
 * and separated forms written to a stream. It also checks that GetDateTime reads the local clock
 * through the platform hook.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "DateTime.h"
#include "platform/hooks.h"
#include "sandbox.h"

namespace {

// Each field is zero-padded to two digits; the short stamp drops the century, so 1999 becomes
// "99".
TEST(DateTime, TextForms) {
  const struct {
    DateTime stamp;
    const char* digits;
    const char* shortDigits;
    const char* separated;
  } cases[] = {
      {{{2026, 2, 3}, {9, 5, 7}}, "20260203090507", "260203090507", "2026-02-03 09:05:07"},
      {{{2026, 12, 31}, {23, 59, 58}}, "20261231235958", "261231235958", "2026-12-31 23:59:58"},
      {{{1999, 10, 1}, {0, 0, 0}}, "19991001000000", "991001000000", "1999-10-01 00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTimeStamp(c.stamp, false), c.digits);
    EXPECT_EQ(FormatTimeStamp(c.stamp, true), c.shortDigits);
    std::ostringstream out;
    FormatDateTime(out, c.stamp);
    EXPECT_EQ(out.str(), c.separated);
  }
  EXPECT_EQ(FormatDate({2026, 2, 3}, false), "20260203");
  EXPECT_EQ(FormatTime({9, 5, 7}), "090507");
  std::ostringstream date, time;
  WriteDate(date, {2026, 2, 3});
  WriteTime(time, {9, 5, 7});
  EXPECT_EQ(date.str(), "2026-02-03");
  EXPECT_EQ(time.str(), "09:05:07");
}

TEST(DateTime, CapturesTheLocalClock) {
  testing_support::Sandbox box;  // resets the clock hook when it goes
  // Replacing the clock hook makes GetDateTime return this fixed moment instead of the real local
  // time.
  xtplatform::GetHooks().clock = [] {
    xtplatform::LocalTime t;
    t.year = 2026;
    t.month = 2;
    t.day = 3;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    return t;
  };
  DateTime now;
  GetDateTime(now);
  EXPECT_EQ(FormatTimeStamp(now, false), "20260203090507");
}

}  // namespace
