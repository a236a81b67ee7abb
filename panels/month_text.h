// The calendar dialog's month grid as text: the title, the weekday row and the days in columns of three,
// lines separated by "\r\n" as the text layers store them.
#pragma once
#include <string>

struct MonthText {
    std::u16string text;
    int year = 1;   // the month shown, held in 1..9999
    int month = 1;  // held in 1..12
    int first = 0;  // weekday of the 1st: 0 Sunday .. 6 Saturday
    int days = 31;  // days in the month
};

inline constexpr int kCalendarMinYear = 1, kCalendarMaxYear = 9999;

// Gregorian: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);
// Days of `month` (1..12) in `year`; 0 for a month outside 1..12.
int MonthLength(int year, int month);
// Weekday of 1 January of `year` (0 Sunday .. 6 Saturday), counted in closed form from 1 January 1995,
// a Sunday; any int year.
int WeekdayOfNewYear(int year);
// The month grid of `month` in `year`, both first held in their ranges (so any typed number answers at
// once): "\r\n        %4d년 %2d월 \r\n", "\r\n    일 월 화 수 목 금 토\r\n", "  ", "   " for each weekday
// before the 1st, then each day as "%3d" with "\r\n  " after every Saturday.
MonthText BuildMonthText(int year, int month);
