/*
 * Turns pixel measurements into real lengths and areas through a reference vector and the length
 * it stands for, and converts that calibration to and from the text fields of its dialog.
 * CalibrationInitialFields writes the stored values out as text; CalibrationFromFields parses
 * edited text and yields a new calibration or an error, without altering the current one. The
 * conversions answer -1 when the calibration or the coordinates cannot be used, so callers must
 * test for a negative result before showing it.
 */
#include "measure/model/measure_calibration.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Widens byte by byte, so it is right for plain ASCII only, such as the digits to_chars writes.
std::u16string Ascii(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

std::u16string IntText(std::int64_t v) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room here.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// The leading ASCII part of the text after blanks (a non-ASCII character ends it).
std::string LeadingAscii(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::string out;
    for (; i < text.size() && text[i] < 0x80; ++i) out.push_back(static_cast<char>(text[i]));
    return out;
}

}  // namespace

double MeasureCalibration::ReferencePixels() const {
    const double dx = m_nCalibDx, dy = m_nCalibDy;
    return std::sqrt(dx * dx + dy * dy);
}

// A zero reference would make the conversions divide by zero. A length of 0 is accepted and turns
// every distance into 0.
bool MeasureCalibration::IsUsable() const {
    return (m_nCalibDx != 0 || m_nCalibDy != 0) && std::isfinite(m_fCalibLength) && m_fCalibLength >= 0.0f;
}

// With reference (3, 4) and length 2, the points (0, 0) and (30, 40) are 50 pixels apart: 50 / 5 *
// 2 = 20. A reference of (1, 1) counts as 1 pixel, not 1.41.
double MeasureCalibration::CalibratedDistance(int x1, int y1, int x2, int y2) const {
    if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0 || !IsUsable()) return -1.0;
    // The reference counts whole pixels here, unlike the areas.
    const double reference = std::trunc(ReferencePixels());
    if (reference < 1.0) return -1.0;
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    return std::sqrt(dx * dx + dy * dy) / reference * static_cast<double>(m_fCalibLength);
}

double MeasureCalibration::CalibratedArea(double w, double h) const {
    // Written as negated comparisons so that a NaN side is refused too.
    if (!(w >= 0) || !(h >= 0) || !IsUsable()) return -1.0;
    // s^2 = length^2 / |v|^2, taken without the square root so that exact cases stay exact.
    const double dx = m_nCalibDx, dy = m_nCalibDy, len = m_fCalibLength;
    // With reference (1, 1) and length 1 the factor is 1 / 2, so 10 by 10 pixels give 50.
    return w * h * (len * len / (dx * dx + dy * dy));
}

double MeasureCalibration::CalibratedRectArea(int x1, int y1, int x2, int y2) const {
    if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) return -1.0;
    // The corners may come in either order; subtracting as doubles keeps far apart values from
    // overflowing int.
    return CalibratedArea(std::fabs(static_cast<double>(x2) - x1), std::fabs(static_cast<double>(y2) - y1));
}

std::u16string CalibrationLabelText(const MeasureCalibration& cal) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(cal.m_fCalibLength),
                                 std::chars_format::fixed, 2);
    const std::string length = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00");
    // Truncated as in CalibratedDistance, so the label shows the pixel count that distances are
    // divided by.
    const auto pixels = static_cast<std::int64_t>(std::trunc(cal.ReferencePixels()));
    return u"(측정기준) " + cal.m_strUnit + u" : " + IntText(pixels) + u" pixels Ⅹ  " + Ascii(length);
}

// A drag result replaces only the reference vector; unit, length and unit index still come from
// the stored calibration.
CalibrationFields CalibrationInitialFields(const MeasureCalibration& cal, const CalibrationRequest& request) {
    CalibrationFields f;
    f.refDx = IntText(request.hasDragResult ? request.dragDx : cal.m_nCalibDx);
    f.refDy = IntText(request.hasDragResult ? request.dragDy : cal.m_nCalibDy);
    f.unit = cal.m_strUnit;
    char buf[32];
    // Without a precision, to_chars writes the shortest text that identifies the float, so opening
    // the dialog does not round the length to two decimals as the label does.
    const auto r = std::to_chars(buf, buf + sizeof buf, cal.m_fCalibLength);
    f.length =
        r.ec == std::errc() ? Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf))) : u"0";
    f.unitIndex = cal.m_nUnitIndex;
    return f;
}

// The zero reference is refused by CalibrationFromFields, so a new unit cannot be stored until a
// reference is entered. The unit index stays that of the current fields.
CalibrationFields CalibrationNewUnitFields(const CalibrationFields& current) {
    CalibrationFields f = current;
    f.unitChoiceText = u"New Unit";
    f.refDx = u"0";
    f.refDy = u"0";
    f.unit = u"um";
    f.length = u"1.0";
    return f;
}

// Reads as far as the digits go: "12.7" gives 12, and empty text or a lone sign gives 0. Only a
// value outside 32 bits yields nullopt.
std::optional<std::int32_t> ParseCalibrationInt(std::u16string_view text) {
    const std::string s = LeadingAscii(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow. The extra 1 lets 2147483648
        // through for "-2147483648"; without a minus sign the range test below refuses it.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<double> ParseCalibrationNumber(std::u16string_view text) {
    std::string s = LeadingAscii(text);
    std::size_t start = 0;
    // from_chars does not accept a leading plus sign, so it is skipped by hand.
    if (!s.empty() && s[0] == '+') start = 1;
    // from_chars takes infinities and NaNs by name, which a length never is.
    if (start < s.size() && s[start] != '-' && s[start] != '.' && (s[start] < '0' || s[start] > '9'))
        return 0.0;
    double v = 0.0;
    const auto r = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 0.0;
    if (r.ec == std::errc::result_out_of_range) {
        // An underflow reads as 0; an overflow is refused.
        const std::string_view digits(s.data() + start, static_cast<std::size_t>(r.ptr - (s.data() + start)));
        if (digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos)
            return 0.0;
        return std::nullopt;
    }
    // "-inf" passes the first-character test and is caught here. The float limit matters because
    // the length is stored as a float.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return v;
}

// Everything is parsed and checked before the copy is made. Empty reference fields read as 0, so
// leaving both empty gives the zero-reference message, not the bad-number one.
std::optional<MeasureCalibration> CalibrationFromFields(const MeasureCalibration& current,
                                                        const CalibrationFields& fields, std::string* error) {
    const auto fail = [&](const char* text) -> std::optional<MeasureCalibration> {
        if (error) *error = text;
        return std::nullopt;
    };
    const auto dx = ParseCalibrationInt(fields.refDx);
    const auto dy = ParseCalibrationInt(fields.refDy);
    const auto length = ParseCalibrationNumber(fields.length);
    if (!dx || !dy || !length || *length < 0) return fail(kMsgCalibBadNumber);
    if (*dx == 0 && *dy == 0) return fail(kMsgCalibZeroReference);
    // Starting from the current calibration carries over what the fields do not hold, such as the
    // label and dragging flags.
    MeasureCalibration cal = current;
    cal.m_nCalibDx = *dx;
    cal.m_nCalibDy = *dy;
    cal.m_strUnit = fields.unit;
    cal.m_fCalibLength = static_cast<float>(*length);
    cal.m_nUnitIndex = fields.unitIndex;
    return cal;
}
