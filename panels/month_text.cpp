#include "panels/month_text.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBaseYear = 1995;  // 1 January 1995 is a Sunday

// Leap years in 1..y (y >= 0), in 64-bit arithmetic.
long long LeapsThrough(long long y) {
    return y / 4 - y / 100 + y / 400;
}

void Append(std::u16string& out, const char* utf8) {
    // Only the ASCII pieces are formatted; the Hangul ones are appended as they stand.
    for (const char* p = utf8; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthLength(int year, int month) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kLengths[month - 1];
}

int WeekdayOfNewYear(int year) {
    // Days from 1 January 1995 to 1 January `year`, each year 365 days plus its leap day, then mod 7.
    // The leap counts run over years 1.. only, so shift far-off years by whole 400-year cycles (146097
    // days, a multiple of 7) into a range where they hold.
    long long y = year;
    constexpr long long kCycle = 400;
    if (y < 1) y += ((1 - y) / kCycle + 1) * kCycle;
    const long long days = 365 * (y - kBaseYear) + LeapsThrough(y - 1) - LeapsThrough(kBaseYear - 1);
    return static_cast<int>(((days % 7) + 7) % 7);
}

MonthText BuildMonthText(int year, int month) {
    MonthText m;
    m.year = std::clamp(year, kCalendarMinYear, kCalendarMaxYear);
    m.month = std::clamp(month, 1, 12);
    int d = WeekdayOfNewYear(m.year);
    for (int i = 1; i < m.month; ++i) d += MonthLength(m.year, i);
    m.first = d % 7;
    m.days = MonthLength(m.year, m.month);

    char buf[64];
    std::u16string& t = m.text;
    std::snprintf(buf, sizeof buf, "\r\n        %4d", m.year);
    Append(t, buf);
    t += u"년";
    std::snprintf(buf, sizeof buf, " %2d", m.month);
    Append(t, buf);
    t += u"월 \r\n";
    t += u"\r\n    일 월 화 수 목 금 토\r\n";
    t += u"  ";
    for (int i = 0; i < m.first; ++i) t += u"   ";
    for (int i = 1; i <= m.days; ++i) {
        std::snprintf(buf, sizeof buf, "%3d", i);
        Append(t, buf);
        if ((m.first + i) % 7 == 0) t += u"\r\n  ";
    }
    return m;
}
