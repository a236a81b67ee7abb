// A progress sink for the benchmarks that times the gaps between reports while `timing` is set: the
// longest gap (before the first report and after the last included) with the percents at its ends.
#pragma once
#include <chrono>
#include <cstdio>

#include "platform/core/progress.h"

struct GapSink : ProgressSink {
    using Clock = std::chrono::steady_clock;
    bool timing = false;
    bool trace = false;  // every report to stderr, with the time since the one before
    int reports = 0;
    Clock::time_point started, last;
    double longestMs = 0.0;
    int lastPercent = -1;
    int longestFrom = -1, longestTo = -1;  // percents at the ends of the longest gap (-1: start or end)
    void Start() {
        timing = true;
        reports = 0;
        longestMs = 0.0;
        lastPercent = longestFrom = longestTo = -1;
        started = last = Clock::now();
    }
    // Milliseconds from Start.
    double Stop() {
        Note(-1);
        timing = false;
        return std::chrono::duration<double, std::milli>(last - started).count();
    }
    void Note(int percent) {
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        if (ms > longestMs) {
            longestMs = ms;
            longestFrom = lastPercent;
            longestTo = percent;
        }
        last = now;
        lastPercent = percent;
    }
    void SetProgress(int percent) override {
        if (!timing) return;
        ++reports;
        if (trace)
            std::fprintf(stderr, "%8.1f ms  %3d%%\n",
                         std::chrono::duration<double, std::milli>(Clock::now() - last).count(), percent);
        Note(percent);
    }
};
