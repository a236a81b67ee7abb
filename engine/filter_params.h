// Parameter rows of the named filters: (label, minimum, maximum, default) for up to three values.
// One table feeds the filter dialog, clamps what comes in before an engine call, and drives the range
// tests. A row with label "미지정" and default -1 is unused.
#pragma once
#include <array>
#include <span>
#include <string_view>

struct FilterParamRow {
    std::string_view label;
    int minimum;
    int maximum;
    int defaultValue;
    bool Used() const { return defaultValue != -1; }
};

struct FilterParamSet {
    std::string_view name;    // the filter's Korean name
    std::string_view method;  // for 임계치변환: the method name; empty otherwise
    int count;                // rows the dialog lays out (0 to 3)
    std::array<FilterParamRow, 3> rows;
};

// The three values a filter runs with (p1, p2, p3 of the dialog).
struct FilterParams {
    int p1 = 0;
    int p2 = 0;
    int p3 = 0;
};

// The table row for a filter name (and method, for 임계치변환); names not in the table get the
// generic two-row "조정" rows. Never null.
const FilterParamSet& FindFilterParamSet(std::string_view name, std::string_view method = {});
// All rows of the table, in the dialog's order (for tests and the dialog).
std::span<const FilterParamSet> AllFilterParamSets();
// Defaults of a set's rows (unused rows give 0).
FilterParams DefaultFilterParams(const FilterParamSet& params);
// Values clamped into each used row's range; unused rows become 0. Dialog values are typed freely,
// so every engine call goes through this first.
FilterParams ClampFilterParams(const FilterParamSet& params, FilterParams values);
