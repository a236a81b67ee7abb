// The calibration: conversions with the reference vector, the palette text, what the calibration
// dialog's buttons compute and the calibration command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "measure/model/measure_calibrate.h"
#include "measure/model/measure_ui.h"
#include "tests/document/doc_fixture.h"

namespace {

// Builds a calibration in which the pixel vector (dx, dy) stands for `length` units. The fields
// not set here, such as the label and drag flags, keep their defaults.
MeasureCalibration Cal(int dx, int dy, float length, std::u16string unit = u"um") {
    MeasureCalibration c;
    c.m_nCalibDx = dx;
    c.m_nCalibDy = dy;
    c.m_fCalibLength = length;
    c.m_strUnit = std::move(unit);
    return c;
}

// Takes the unit before the length, the other way round from Cal. All four are strings, so swapped
// arguments would still compile.
CalibrationFields Fields(std::u16string dx, std::u16string dy, std::u16string unit, std::u16string length) {
    CalibrationFields f;
    f.refDx = std::move(dx);
    f.refDy = std::move(dy);
    f.unit = std::move(unit);
    f.length = std::move(length);
    return f;
}

// A distance is multiplied by length / |v| and an area by the square of that. For (3, 4) and 10
// the factor is 2, so 10 pixels give 20 and 25 square pixels give 100. Distances use |v| cut to a
// whole number, areas the exact |v|^2: with (3, 3) and 4, distances divide by 4 and areas by 18.
TEST(Calibration, ConversionsWithTheValuesOfTheReference) {
    struct Case {
        int dx, dy;
        float length;
        double distance;  // of (0,0)-(6,8)
        double rect;      // of a 5 x 5 rectangle
        double area;      // of w 2, h 3
    };
    const Case cases[] = {
        {3, 4, 10.0f, 20.0, 100.0, 24.0},  // |v| 5, s 2
        {1, 1, 1.0f, 10.0, 12.5, 3.0},     // distance counts 1 pixel, areas |v|^2 = 2
        {3, 3, 4.0f, 10.0, 25.0 * 16.0 / 18.0, 6.0 * 16.0 / 18.0},  // 4.24 counts 4 for distances
        {1, 0, 1.0f, 10.0, 25.0, 6.0},                              // the value before the first OK: pixels
        {-3, 4, 10.0f, 20.0, 100.0, 24.0},                          // the vector's direction does not matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "x" + std::to_string(c.dy));
        const MeasureCalibration cal = Cal(c.dx, c.dy, c.length);
        EXPECT_DOUBLE_EQ(cal.CalibratedDistance(0, 0, 6, 8), c.distance);
        // The corners are given with x running from 10 back to 5, so the area must not depend on
        // their order.
        EXPECT_DOUBLE_EQ(cal.CalibratedRectArea(10, 10, 5, 15), c.rect);
        EXPECT_DOUBLE_EQ(cal.CalibratedArea(2, 3), c.area);
    }
    // The documented cases, exactly.
    EXPECT_EQ(Cal(3, 4, 10).CalibratedDistance(0, 0, 10, 0), 20.0);
    EXPECT_EQ(Cal(3, 4, 10).CalibratedRectArea(0, 0, 5, 5), 100.0);
    EXPECT_EQ(Cal(1, 1, 1).CalibratedDistance(0, 0, 1, 0), 1.0);
    // The same reference gives 1 for a distance of one pixel but 0.5 for one square pixel, because
    // |v| is cut to 1 while |v|^2 stays 2.
    EXPECT_EQ(Cal(1, 1, 1).CalibratedRectArea(0, 0, 1, 1), 0.5);
    // A default calibration returns plain pixels.
    EXPECT_EQ(MeasureCalibration{}.CalibratedDistance(0, 0, 3, 4), 5.0);
}

// -1 is the error value of all three conversions. One negative coordinate or extent is enough to
// get it.
TEST(Calibration, NegativeInputsAndUnusableScalesGiveMinusOne) {
    const MeasureCalibration cal = Cal(3, 4, 10);
    EXPECT_EQ(cal.CalibratedDistance(-1, 0, 1, 1), -1.0);
    EXPECT_EQ(cal.CalibratedDistance(0, 0, 1, -1), -1.0);
    EXPECT_EQ(cal.CalibratedRectArea(0, -5, 1, 1), -1.0);
    EXPECT_EQ(cal.CalibratedArea(-1, 2), -1.0);
    EXPECT_EQ(cal.CalibratedArea(2, -1), -1.0);
    // The zero vector would mean a division by zero; a negative, NaN or infinite length gives no
    // usable factor either.
    for (const MeasureCalibration& bad :
         {Cal(0, 0, 1), Cal(3, 4, -1), Cal(3, 4, std::nanf("")), Cal(3, 4, INFINITY)}) {
        EXPECT_EQ(bad.CalibratedDistance(0, 0, 1, 1), -1.0);
        EXPECT_EQ(bad.CalibratedRectArea(0, 0, 1, 1), -1.0);
        EXPECT_EQ(bad.CalibratedArea(1, 1), -1.0);
    }
    // Extreme extents do not overflow.
    EXPECT_NEAR(Cal(2147483647, 2147483647, 1).CalibratedDistance(0, 0, 2147483647, 2147483647), 1.0, 1e-9);
}

// The pixel count is |v| cut to a whole number, so (3, 3) shows 4, and the length has two
// decimals. 0.125 lies exactly halfway and prints as 0.12.
TEST(Calibration, PaletteText) {
    EXPECT_EQ(CalibrationLabelText(Cal(30, 40, 5)), u"(측정기준) um : 50 pixels Ⅹ  5.00");
    EXPECT_EQ(CalibrationLabelText(Cal(3, 3, 0.125f, u"mm")), u"(측정기준) mm : 4 pixels Ⅹ  0.12");
    // |v| is about 3037000498.56 here, more than a 32-bit int can hold, and the text must still
    // show the right count.
    EXPECT_EQ(CalibrationLabelText(Cal(2147483647, 2147483647, 1)),
              u"(측정기준) um : 3037000498 pixels Ⅹ  1.00");
}

TEST(Calibration, FieldTextsParseLikeTheDialogAndMalformedNumbersAreRefused) {
    struct IntCase {
        std::u16string_view text;
        std::optional<int> value;
    };
    // Leading blanks are skipped and reading stops at the first character that does not fit, so
    // "3.9" gives 3. Text that does not start with a number gives 0, and so do full-width digits.
    // Only a value outside the int range gives no result. The smallest int is written as a
    // difference because 2147483648 is not an int literal.
    const IntCase ints[] = {{u"12", 12},
                            {u"  7px", 7},
                            {u"abc", 0},
                            {u"", 0},
                            {u"-5", -5},
                            {u"+9", 9},
                            {u"3.9", 3},
                            {u"2147483647", 2147483647},
                            {u"2147483648", {}},
                            {u"99999999999999999999", {}},
                            {u"-2147483648", -2147483647 - 1},
                            {u"１２", 0}};
    for (const IntCase& c : ints) EXPECT_EQ(ParseCalibrationInt(c.text), c.value) << Utf16ToUtf8(c.text);
    struct NumCase {
        std::u16string_view text;
        std::optional<double> value;
    };
    // The same rules hold for fractions, with an exponent allowed. "1e39" would fit a double but
    // not the float that keeps the length, so it is refused like "1e999"; "1e-999" becomes 0. The
    // words "inf" and "nan" count as text, and a comma ends the number.
    const NumCase nums[] = {{u"2.5", 2.5}, {u" 3.25um", 3.25}, {u"1e3", 1000.0}, {u"abc", 0.0},
                            {u"", 0.0},    {u"+4", 4.0},       {u".5", 0.5},     {u"-2", -2.0},
                            {u"inf", 0.0}, {u"nan", 0.0},      {u"1e999", {}},   {u"1e-999", 0.0},
                            {u"1e39", {}}, {u"3,5", 3.0}};
    for (const NumCase& c : nums) EXPECT_EQ(ParseCalibrationNumber(c.text), c.value) << Utf16ToUtf8(c.text);
}

TEST(Calibration, FieldsBecomeTheCalibrationOrAreRefused) {
    const MeasureCalibration current = Cal(1, 0, 1, u"pixels");
    CalibrationFields f = Fields(u"30", u"40", u"um", u"5");
    // The index is set apart from the texts and must arrive in the result along with them.
    f.unitIndex = 2;
    std::string error;
    const auto cal = CalibrationFromFields(current, f, &error);
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->m_nCalibDx, 30);
    EXPECT_EQ(cal->m_nCalibDy, 40);
    EXPECT_EQ(cal->m_strUnit, u"um");
    EXPECT_EQ(cal->m_fCalibLength, 5.0f);
    EXPECT_EQ(cal->m_nUnitIndex, 2);

    f.length = u"abc";  // non-numeric text counts as 0
    // A length of 0 is accepted, unlike a reference vector of (0, 0).
    ASSERT_TRUE(CalibrationFromFields(current, f, &error));
    EXPECT_EQ(CalibrationFromFields(current, f, &error)->m_fCalibLength, 0.0f);

    struct Bad {
        CalibrationFields fields;
        const char* message;
    };
    // A zero vector is refused with its own message, whether it was typed as 0 or came from text
    // that reads as 0. The other message covers a negative length, a length too large for a float
    // and an extent too large for an int.
    const Bad bad[] = {
        {Fields(u"0", u"0", u"um", u"5"), kMsgCalibZeroReference},
        {Fields(u"abc", u"", u"um", u"5"), kMsgCalibZeroReference},
        {Fields(u"3", u"4", u"um", u"-1"), kMsgCalibBadNumber},
        {Fields(u"3", u"4", u"um", u"1e40"), kMsgCalibBadNumber},
        {Fields(u"99999999999", u"4", u"um", u"1"), kMsgCalibBadNumber},
    };
    for (const Bad& b : bad) {
        // Cleared on each pass, so that the message of the row before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(CalibrationFromFields(current, b.fields, &error));
        EXPECT_EQ(error, b.message);
    }
}

TEST(Calibration, DialogFieldsOnOpeningAndAfterNewUnit) {
    const MeasureCalibration cal = Cal(30, 40, 2.5f, u"mm");
    // A request without a drag result takes the reference from the stored calibration.
    CalibrationFields f = CalibrationInitialFields(cal, CalibrationRequest{});
    EXPECT_EQ(f.refDx, u"30");
    EXPECT_EQ(f.refDy, u"40");
    EXPECT_EQ(f.unit, u"mm");
    EXPECT_EQ(f.length, u"2.5");
    // With a drag result the request's vector replaces the stored one, and a negative extent keeps
    // its sign.
    f = CalibrationInitialFields(cal, CalibrationRequest{true, 12, -7});
    EXPECT_EQ(f.refDx, u"12");
    EXPECT_EQ(f.refDy, u"-7");
    // The new unit starts with the reference (0, 0), which CalibrationFromFields refuses, so a
    // real reference has to be entered before OK can succeed.
    const CalibrationFields n = CalibrationNewUnitFields(f);
    EXPECT_EQ(n.unitChoiceText, u"New Unit");
    EXPECT_EQ(n.refDx, u"0");
    EXPECT_EQ(n.refDy, u"0");
    EXPECT_EQ(n.unit, u"um");
    EXPECT_EQ(n.length, u"1.0");
    // The initial fields read back as the same calibration.
    const auto back = CalibrationFromFields(MeasureCalibration{}, CalibrationInitialFields(cal, {}), nullptr);
    // The call above passes no error string, which is allowed at least when the fields are
    // accepted.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_fCalibLength, 2.5f);
    EXPECT_EQ(back->m_nCalibDx, 30);
}

// ---- the dialog's OK over a document
// -----------------------------------------------------------------------

// A document whose measurement layer holds one 10-pixel line (measured 10 at the start).
struct CalibFixture : DocFixture {
    // Goes through the steps of a drawn line by hand: choose the measurement layer, stroke the
    // segment, fill the path, add the item. The line runs from (5, 20) to (15, 20), which is 10
    // under the default calibration.
    CalibFixture() : DocFixture(40, 40) {
        EXPECT_TRUE(d().ActivateMeasureLayer());
        const int layer = d().m_nCurLayer;
        // The size comes from the current layer, so the layer must be activated before this plane
        // is cleared for the stroke.
        std::memset(d().m_Layers.pVecTouched, 0, static_cast<std::size_t>(rec(layer).nPlaneSize));
        const float len = d().StrokeSegment(0, 5, 20, 15, 20, 1, 0, 1);
        // The end points are not passed to AddMeasureItem, so they have to be in the path before
        // the call.
        d().m_ptMeasurePath[0] = {5, 20};
        d().m_ptMeasurePath[1] = {15, 20};
        EXPECT_TRUE(d().AddMeasureItem(kKindLine, len, 0, 0, 0, 0));
        host.Clear();
    }
    // Reads the item afresh on each call, so it shows the value after the latest recomputation.
    float Length() { return d().m_pMeasureItems[0].fLength; }
};

// The 10-pixel line becomes 20 because 5 pixels now stand for 10 um. The tool number set before
// the call must come through OK unchanged.
TEST(CalibrationDialog, OkStoresAndRecomputesTheActiveDocumentKeepingTheTool) {
    CalibFixture f;
    EXPECT_FLOAT_EQ(f.Length(), 10.0f);
    f.host.values.m_nCurTool = 3436;
    std::string error;
    EXPECT_EQ(CalibrationDialogOk(f.host.values, Fields(u"3", u"4", u"um", u"10"), &f.d(), &error),
              CalibrationOkResult::kClose);
    EXPECT_EQ(f.host.values.m_Calibration.m_nCalibDx, 3);
    EXPECT_FLOAT_EQ(f.Length(), 20.0f);
    EXPECT_EQ(f.host.values.m_nCurTool, 3436);
    // One OK shows the wait cursor once.
    EXPECT_EQ(f.host.Count("BeginWaitCursor"), 1);

    // Without an active document the values are stored and the dialog stays open.
    EXPECT_EQ(CalibrationDialogOk(f.host.values, Fields(u"1", u"0", u"mm", u"2"), nullptr, &error),
              CalibrationOkResult::kStayOpen);
    // The values belong to the frame, not to a document, so they are stored even when there is
    // none to recompute.
    EXPECT_EQ(f.host.values.m_Calibration.m_strUnit, u"mm");
    EXPECT_FLOAT_EQ(f.Length(), 20.0f);

    // Refused values change nothing.
    const MeasureCalibration before = f.host.values.m_Calibration;
    EXPECT_EQ(CalibrationDialogOk(f.host.values, Fields(u"0", u"0", u"nm", u"5"), &f.d(), &error),
              CalibrationOkResult::kRefused);
    EXPECT_EQ(error, kMsgCalibZeroReference);
    // The unit "nm" was valid in itself, but the zero reference refuses the whole set: nothing is
    // stored in part.
    EXPECT_EQ(f.host.values.m_Calibration.m_strUnit, before.m_strUnit);
    EXPECT_EQ(f.host.values.m_Calibration.m_nCalibDx, before.m_nCalibDx);
    EXPECT_FLOAT_EQ(f.Length(), 20.0f);
}

// Starting the drag does all that OK does, including the recomputation to 20, and then sets the
// drag flag and selects the line tool. Without a document the dialog stays open and the flag stays
// 0.
TEST(CalibrationDialog, ReferenceDragChoosesTheLineToolAndEndsThroughOk) {
    CalibFixture f;
    std::string error;
    const CalibrationFields fields = Fields(u"3", u"4", u"um", u"10");
    EXPECT_EQ(CalibrationStartReferenceDrag(f.host.values, fields, nullptr, &error),
              CalibrationOkResult::kStayOpen);
    EXPECT_EQ(f.host.values.m_Calibration.m_bCalibDragging, 0);
    EXPECT_EQ(CalibrationStartReferenceDrag(f.host.values, fields, &f.d(), &error),
              CalibrationOkResult::kClose);
    EXPECT_EQ(f.host.values.m_Calibration.m_bCalibDragging, 1);
    EXPECT_EQ(f.host.values.m_nCurTool, kToolMeasureLine);
    EXPECT_FLOAT_EQ(f.Length(), 20.0f);
    CalibrationShowLabel(f.host.values, true);
    EXPECT_EQ(f.host.values.m_Calibration.m_bCalibLabel, 1);
}

// A scripted dialog and palette.
struct ScriptedUi : MeasureUi {
    bool palette = true;
    std::vector<std::u16string> shown;
    std::vector<CalibrationRequest> requests;
    // When set, these fields are run through the real CalibrationDialogOk, so the frame's values
    // and the items change as they would after a click on OK.
    std::optional<CalibrationFields> okWith;  // none: Cancel
    bool HasPalette() override { return palette; }
    // Copies the text, because a view may not outlive the call.
    void ShowCalibration(std::u16string_view text) override { shown.emplace_back(text); }
    int RunCalibrationDialog(CDornDoc& doc, const CalibrationRequest& request) override {
        requests.push_back(request);
        if (!okWith) return kIdCancel;
        std::string error;
        // Both a refusal and a dialog that would stay open are reported as Cancel, since a script
        // cannot try again.
        return CalibrationDialogOk(doc.Frame(), *okWith, &doc, &error) == CalibrationOkResult::kClose
                   ? kIdOk
                   : kIdCancel;
    }
};

// Ties the installed pointer to the lifetime of `ui`, so that a later test cannot call into a
// destroyed object.
struct InstalledUi {
    ScriptedUi ui;
    InstalledUi() { InstallMeasureUi(&ui); }
    ~InstalledUi() { InstallMeasureUi(nullptr); }
};

TEST(CalibrationCommand, CancelLeavesCalibrationAndItemsUnchanged) {
    CalibFixture f;
    InstalledUi s;
    f.host.values.m_nCurTool = kToolMeasurePolygon;
    // Sets a finished reference drag by hand. The command must pass (30, 40) on in its request and
    // clear the flag, so that the result is used once.
    f.d().m_bCalibDrag = 1;
    f.d().m_nCalibDragDx = 30;
    f.d().m_nCalibDragDy = 40;
    const MeasureCalibration before = f.host.values.m_Calibration;
    f.d().OnMeasureCalibrate();
    ASSERT_EQ(s.ui.requests.size(), 1u);
    EXPECT_TRUE(s.ui.requests[0].hasDragResult);
    EXPECT_EQ(s.ui.requests[0].dragDx, 30);
    EXPECT_EQ(s.ui.requests[0].dragDy, 40);
    EXPECT_EQ(f.d().m_bCalibDrag, 0);
    // The command makes itself the current and the previous tool, and Cancel does not bring the
    // polygon tool back.
    EXPECT_EQ(f.host.values.m_nCurTool, kCmdMeasureCalibrate);
    EXPECT_EQ(f.host.values.m_nPrevTool, kCmdMeasureCalibrate);
    EXPECT_EQ(f.host.values.m_Calibration.m_nCalibDx, before.m_nCalibDx);
    EXPECT_EQ(f.host.values.m_Calibration.m_strUnit, before.m_strUnit);
    EXPECT_FLOAT_EQ(f.Length(), 10.0f);
    EXPECT_TRUE(s.ui.shown.empty());
}

TEST(CalibrationCommand, OkRecomputesAndRefreshesThePaletteTextWhenShown) {
    CalibFixture f;
    InstalledUi s;
    s.ui.okWith = Fields(u"30", u"40", u"um", u"5");
    f.d().OnMeasureCalibrate();
    EXPECT_FLOAT_EQ(f.Length(), 1.0f);  // 10 px of a 50 px reference of 5 um
    EXPECT_TRUE(s.ui.shown.empty());    // the label is off
    // The flag sits in the same MeasureCalibration that the second OK writes to, and the text must
    // still appear after it.
    f.host.values.m_Calibration.m_bCalibLabel = 1;
    f.d().OnMeasureCalibrate();
    ASSERT_EQ(s.ui.shown.size(), 1u);
    EXPECT_EQ(s.ui.shown[0], u"(측정기준) um : 50 pixels Ⅹ  5.00");
    // Without a palette the update sends nothing, even with the label flag on, so the count stays
    // at 1.
    s.ui.palette = false;
    f.d().UpdateCalibrationLabel();
    EXPECT_EQ(s.ui.shown.size(), 1u);
}

TEST(CalibrationCommand, APendingPolygonIsAddedBeforeTheDialog) {
    CalibFixture f;
    InstalledUi s;
    // The three points lie on one straight line and enclose nothing, so the area of 33 checked
    // below can only come from `m_dLastMeasure`.
    for (int i = 0; i < 3; ++i) f.d().m_ptMeasurePath[i] = {i * 10, i * 7};
    f.d().m_nMeasurePoints = 3;
    f.d().m_dLastMeasure = 33.0;
    f.host.values.m_nCurTool = kToolMeasurePolygon;
    f.d().OnMeasureCalibrate();
    // One item is the fixture's line, the other the polygon. The dialog is cancelled here, and the
    // polygon is added all the same.
    EXPECT_EQ(f.d().m_nMeasureItems, 2);
    EXPECT_EQ(f.d().m_pMeasureItems[1].strKind, kKindPolygon);
    EXPECT_FLOAT_EQ(f.d().m_pMeasureItems[1].fArea, 33.0f);
    // The path is emptied, so the next command does not find the same polygon pending again.
    EXPECT_EQ(f.d().m_nMeasurePoints, 0);
}

}  // namespace
