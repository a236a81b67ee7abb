// The pixel-to-unit calibration shared by every open document: one reference vector in image pixels,
// the real length it stands for and the unit's name. The main frame keeps one (FrameValues); it is
// stored neither in the settings file nor in documents.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MeasureCalibration {
    // Before the first OK of the calibration dialog values are in pixels.
    std::u16string m_strUnit = u"pixels";
    std::int32_t m_nCalibDx = 1;
    std::int32_t m_nCalibDy = 0;
    float m_fCalibLength = 1.0f;
    std::int32_t m_nUnitIndex = -1;
    std::int32_t m_bCalibLabel = 0;
    std::uint8_t m_bCalibDragging = 0;

    // sqrt(dx^2 + dy^2) of the reference vector.
    double ReferencePixels() const;
    // The distance between two pixels in the unit: the reference counts whole pixels (3 x 3 counts 4).
    // -1 when a coordinate is negative or the calibration gives no finite scale.
    double CalibratedDistance(int x1, int y1, int x2, int y2) const;
    // |x2-x1| x |y2-y1| x s^2 with s = length / |reference| (exact); -1 as above.
    double CalibratedRectArea(int x1, int y1, int x2, int y2) const;
    // w x h x s^2; -1 for a negative size or no finite scale.
    double CalibratedArea(double w, double h) const;
    // True when the values give a finite, non-negative scale.
    bool IsUsable() const;
};

// The palette's calibration text: "(측정기준) <unit> : <whole reference pixels> pixels Ⅹ  <length %.2f>".
std::u16string CalibrationLabelText(const MeasureCalibration& cal);

// ---- the calibration dialog's values ------------------------------------------------------------------
// The texts of the dialog's fields: reference x (3321) and y (1154) extents, unit (3313), real length
// (3333), and the selection of the unit choice (3316) with the text it shows.
struct CalibrationFields {
    std::u16string refDx;
    std::u16string refDy;
    std::u16string unit;
    std::u16string length;
    int unitIndex = -1;
    std::u16string unitChoiceText;
};

// What the calibration command hands its dialog: a reference measured by dragging with the line tool.
struct CalibrationRequest {
    bool hasDragResult = false;
    int dragDx = 0;
    int dragDy = 0;
};

// The fields as the dialog opens: the current calibration, with the dragged extents when handed over.
CalibrationFields CalibrationInitialFields(const MeasureCalibration& cal, const CalibrationRequest& request);
// The fields after the new-unit button: "New Unit", "0", "0", "um", "1.0".
CalibrationFields CalibrationNewUnitFields(const CalibrationFields& current);

// Decimal text to integer as the dialog reads it: blanks, a sign and leading digits; 0 when there are
// none. Nothing when the number does not fit 32 bits.
std::optional<std::int32_t> ParseCalibrationInt(std::u16string_view text);
// Decimal text to a number (leading part, without the locale); 0 when there is none. Nothing for a value
// outside the float range or not finite.
std::optional<double> ParseCalibrationNumber(std::u16string_view text);

// The calibration the fields describe, or nothing with `error` (UTF-8) when they give no usable scale:
// a number that does not fit, a zero reference vector, or a negative or non-finite length.
std::optional<MeasureCalibration> CalibrationFromFields(const MeasureCalibration& current,
                                                        const CalibrationFields& fields, std::string* error);

inline constexpr const char* kMsgCalibZeroReference =
    "기준 벡터의 길이가 0입니다. 기준 픽셀 값을 입력하십시요.";
inline constexpr const char* kMsgCalibBadNumber = "측정기준 값이 올바르지 않습니다.";
