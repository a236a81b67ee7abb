// One measurement kept with a picture: its kind (by its Korean name, which is also the key written to
// measurement documents and exports), its defining points in measurement-layer pixels and its values.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/geometry.h"

constexpr int kMaxMeasureItems = 700;  // items per document
constexpr int kMaxMeasureNodes = 300;  // nodes of a pending polygon, polyline or curve

// Command and tool ids of the measurement family.
constexpr int kCmdVectorUndo = 3165;
constexpr int kCmdVectorRedo = 3166;
constexpr int kCmdRecomputeMeasurements = 3318;
constexpr int kCmdMeasureCalibrate = 3436;
constexpr int kToolMeasureSelect = 3416;
constexpr int kToolMeasureLine = 3455;
constexpr int kToolMeasurePolygon = 3462;
constexpr int kToolMeasurePolyline = 3463;

// Kind names, as stored and shown.
inline constexpr std::u16string_view kKindPointMark = u"점표시";
inline constexpr std::u16string_view kKindLine = u"선분";
inline constexpr std::u16string_view kKindCircle = u"원";
inline constexpr std::u16string_view kKindEllipse = u"타원";
inline constexpr std::u16string_view kKindRectangle = u"사각형";
inline constexpr std::u16string_view kKindAngle = u"사이각";
inline constexpr std::u16string_view kKindPolyline = u"다각선";
inline constexpr std::u16string_view kKindPolygon = u"다각형";
inline constexpr std::u16string_view kKindText = u"글자";
inline constexpr std::u16string_view kKindCurve = u"곡선";
inline constexpr std::u16string_view kKindCurveArea = u"곡선영역";

enum class MeasureKind {
    kUnknown,
    kPointMark,
    kLine,
    kCircle,
    kEllipse,
    kRectangle,
    kAngle,
    kPolyline,
    kPolygon,
    kText,
    kCurve,
    kCurveArea,
};

// The kind of a stored name; kUnknown for any other text.
MeasureKind MeasureKindFromName(std::u16string_view name);
// The stored name of a kind; empty for kUnknown.
std::u16string_view MeasureKindName(MeasureKind kind);

// One node of curve input: anchor and its two handles.
struct CurveNode {
    PointI anchor;
    PointI handle1;
    PointI handle2;
};

struct MeasureItem {
    std::uint8_t bInUse = 0;
    std::u16string strKind;
    std::u16string strText;
    float fLength = 0.0f;
    float fArea = 0.0f;
    float fAngle = 0.0f;
    float fDiameter = 0.0f;  // circle: diameter; ellipse: vertical radius in pixels
    float fRadius = 0.0f;    // circle: radius; ellipse: horizontal radius in pixels
    // Number of defining points (curves: nodes). The arrays are the truth; this mirrors their size.
    std::int32_t nPoints = 0;
    // Each record owns its arrays; copies are independent.
    std::vector<PointI> pPoints;
    std::vector<PointI> pCurveAnchor;
    std::vector<PointI> pCurveHandle1;
    std::vector<PointI> pCurveHandle2;
    std::int32_t nMarkNo = 0;
    std::int32_t nTextWidth = 0;
    std::int32_t nTextHeight = 0;

    MeasureKind Kind() const { return MeasureKindFromName(strKind); }
    // No points, zero values, empty strings, not in use.
    void Reset() { *this = MeasureItem{}; }
    void SetPoints(std::vector<PointI> points) {
        pPoints = std::move(points);
        nPoints = static_cast<std::int32_t>(pPoints.size());
    }
};

// The distance between two points truncated toward zero; -1 when any coordinate is negative.
int GetPointDistance(int x1, int y1, int x2, int y2);
// (x2-x1)^2 + (y2-y1)^2; -1 when any coordinate is negative.
double GetPointDistanceSq(int x1, int y1, int x2, int y2);
