/*
 * Translates between kinds and their stored names by a linear search of one table, and measures
 * distances between points with non-negative coordinates.
 */
#include "measure/model/measure_item.h"

#include <cmath>

namespace {

constexpr std::pair<MeasureKind, std::u16string_view> kKindNames[] = {
    {MeasureKind::kPointMark, kKindPointMark}, {MeasureKind::kLine, kKindLine},
    {MeasureKind::kCircle, kKindCircle},       {MeasureKind::kEllipse, kKindEllipse},
    {MeasureKind::kRectangle, kKindRectangle}, {MeasureKind::kAngle, kKindAngle},
    {MeasureKind::kPolyline, kKindPolyline},   {MeasureKind::kPolygon, kKindPolygon},
    {MeasureKind::kText, kKindText},           {MeasureKind::kCurve, kKindCurve},
    {MeasureKind::kCurveArea, kKindCurveArea},
};

}  // namespace

MeasureKind MeasureKindFromName(std::u16string_view name) {
    for (const auto& [kind, text] : kKindNames)
        if (text == name) return kind;
    return MeasureKind::kUnknown;
}

std::u16string_view MeasureKindName(MeasureKind kind) {
    for (const auto& [k, text] : kKindNames)
        if (k == kind) return text;
    return {};
}

double GetPointDistanceSq(int x1, int y1, int x2, int y2) {
    if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) return -1.0;
    // Widening to double before subtracting keeps differences and squares from overflowing int.
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    return dx * dx + dy * dy;
}

int GetPointDistance(int x1, int y1, int x2, int y2) {
    const double sq = GetPointDistanceSq(x1, y1, x2, y2);
    // A sum of squares cannot be negative, so a negative result can only be the -1 for a negative
    // coordinate.
    if (sq < 0) return -1;
    // Points of the int range can lie further apart than an int holds.
    const double d = std::sqrt(sq);
    // Truncates: (0,0) to (1,1) gives 1.41 and so 1. The cast would be undefined above the int
    // range, so larger distances stop at 2147483647.
    return d >= 2147483647.0 ? 2147483647 : static_cast<int>(d);
}
