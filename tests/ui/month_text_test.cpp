// The calendar's month grid as a pure function: weekdays, month lengths, the exact text, and the closed
// form of the weekday against the year-by-year count it replaces.
#include "panels/month_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The year-by-year count from 1995 (a Sunday), then the months before M, as the dialog first did it.
int WeekdayOfFirstByLoop(int year, int month) {
    int d = 0;
    if (year >= 1995) {
        d = year - 1995;
        for (int y = 1995; y < year; ++y) d += IsLeapYear(y) ? 1 : 0;
    } else {
        for (int y = 1994; y >= year; --y) {
            d -= IsLeapYear(y) ? 2 : 1;
            if (d < 0) d += 7;
        }
    }
    for (int m = 1; m < month; ++m) d += MonthLength(year, m);
    return d % 7;
}

}  // namespace

TEST(MonthText, WeekdayOfTheFirstAndLengthOfKnownMonths) {
    struct Case {
        int year, month, first, days;
    };
    const Case cases[] = {
        {2026, 12, 2, 31},  // Tuesday
        {2000, 2, 2, 29},   // leap (divisible by 400), Tuesday
        {1900, 2, 4, 28},   // not leap (divisible by 100), Thursday
        {1995, 1, 0, 31},   // the base: Sunday
        {1800, 3, 6, 31},   // before the base: Saturday
        {2024, 2, 4, 29},   // Thursday
        {2023, 4, 6, 30},   // a Saturday-first month
        {1, 1, 1, 31},      // 1 January of year 1 is a Monday
        {9999, 12, 3, 31},  // Wednesday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
        const MonthText m = BuildMonthText(c.year, c.month);
        EXPECT_EQ(m.first, c.first);
        EXPECT_EQ(m.days, c.days);
        EXPECT_EQ(m.year, c.year);
        EXPECT_EQ(m.month, c.month);
    }
}

TEST(MonthText, ExactTextWithItsBreaksAndBlanks) {
    // January 1995 starts on Sunday: no blanks before the 1st.
    const std::u16string jan1995 =
        u"\r\n        1995년  1월 \r\n"
        u"\r\n    일 월 화 수 목 금 토\r\n"
        u"    1  2  3  4  5  6  7\r\n"
        u"    8  9 10 11 12 13 14\r\n"
        u"   15 16 17 18 19 20 21\r\n"
        u"   22 23 24 25 26 27 28\r\n"
        u"   29 30 31";
    EXPECT_EQ(BuildMonthText(1995, 1).text, jan1995);
    // April 2023 starts on Saturday: six blanks, and the first line ends after day 1.
    const std::u16string apr2023 =
        u"\r\n        2023년  4월 \r\n"
        u"\r\n    일 월 화 수 목 금 토\r\n"
        u"  "
        u"                  "
        u"  1\r\n"
        u"    2  3  4  5  6  7  8\r\n"
        u"    9 10 11 12 13 14 15\r\n"
        u"   16 17 18 19 20 21 22\r\n"
        u"   23 24 25 26 27 28 29\r\n"
        u"   30";
    EXPECT_EQ(BuildMonthText(2023, 4).text, apr2023);
    // December 2026: two blanks, a month ending on a Thursday.
    const std::u16string dec2026 =
        u"\r\n        2026년 12월 \r\n"
        u"\r\n    일 월 화 수 목 금 토\r\n"
        u"        "
        u"  1  2  3  4  5\r\n"
        u"    6  7  8  9 10 11 12\r\n"
        u"   13 14 15 16 17 18 19\r\n"
        u"   20 21 22 23 24 25 26\r\n"
        u"   27 28 29 30 31";
    EXPECT_EQ(BuildMonthText(2026, 12).text, dec2026);
}

TEST(MonthText, ClosedFormEqualsTheYearByYearCount) {
    for (int year = 1; year <= 3000; ++year)
        for (int month = 1; month <= 12; ++month)
            ASSERT_EQ(BuildMonthText(year, month).first, WeekdayOfFirstByLoop(year, month))
                << year << "-" << month;
}

TEST(MonthText, OutOfRangeMonthsAndYearsAreHeldAndAnswerAtOnce) {
    struct Case {
        int year, month, heldYear, heldMonth;
    };
    const Case cases[] = {
        {2026, 0, 2026, 1},   {2026, 13, 2026, 12},    {2000000000, 5, 9999, 5},
        {0, 5, 1, 5},         {-2000000000, -7, 1, 1}, {INT32_MAX, INT32_MAX, 9999, 12},
        {INT32_MIN, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
        const MonthText m = BuildMonthText(c.year, c.month);
        EXPECT_EQ(m.year, c.heldYear);
        EXPECT_EQ(m.month, c.heldMonth);
        EXPECT_EQ(m.text, BuildMonthText(c.heldYear, c.heldMonth).text);
    }
    // The weekday's closed form holds for any int, far off or before year 1.
    for (int year : {-1, -399, -400, 0, 2000000000, INT32_MAX, INT32_MIN}) {
        const int w = WeekdayOfNewYear(year);
        EXPECT_GE(w, 0);
        EXPECT_LE(w, 6);
    }
    // 400 years hold a whole number of weeks.
    EXPECT_EQ(WeekdayOfNewYear(-380), WeekdayOfNewYear(20));
}
