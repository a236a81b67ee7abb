// Measuring and drawing each kind at a known calibration, and the measurement tools driven through the
// document as the view drives them (tool, event, point).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "measure/model/measure_ui.h"
#include "platform/core/text_rasterizer.h"
#include "tests/document/doc_fixture.h"

namespace {

// Drives the measurement tools of a document through scripted presses, drags and releases given in
// layer pixels, which DrawFixture turns into view points. A tool is chosen first, the mouse steps
// follow, and the result is read back from the item records, the layer's transparency and
// cover-count planes, and the strings handed to a fake text rasterizer. The fixture calibrates a 3
// by 4 pixel reference, 5 pixels long, as 10 um, so expected lengths are pixels times 2 and areas
// pixels times 4. Fake text and UI objects are installed for the life of each fixture and taken
// out again in its destructor.
constexpr int kW = 100;
constexpr int kH = 100;

// Letters as solid blocks, so labels put pixels where they are drawn.
class BlockText : public TextRasterizer {
  public:
    std::vector<std::u16string> drawn;
    // Records the string before filling the image, so a test can look up exactly which labels were
    // drawn. The font is ignored and every pixel gets full coverage, which makes a label a solid
    // rectangle of the requested size.
    bool DrawText(const FontSpec*, std::u16string_view text, int width, int height, unsigned,
                  CoverageImage& out) override {
        drawn.emplace_back(text);
        out.width = width;
        out.height = height;
        out.pixels.assign(static_cast<std::size_t>(width) * height, 255);
        return true;
    }
    // Each UTF-16 unit is 4 pixels wide and a line is 6 high, so "10.00 um" with its 8 units
    // measures 32 by 6 and an empty string has width 0.
    RectI MeasureText(const FontSpec*, std::u16string_view text, unsigned) override {
        return RectI{0, 0, static_cast<int>(text.size()) * 4, 6};
    }
};

// A palette that exists, with a scripted calibration dialog and text entry.
class FakeMeasureUi : public MeasureUi {
  public:
    bool palette = true;
    // Starts at -1 so that both 0 and 1 prove that a call came in.
    int tabsEnabled = -1;
    int hints = 0;
    std::vector<CalibrationRequest> dialogs;
    std::u16string entryText = u"메모";
    bool HasPalette() override { return palette; }
    void ShowRegisterHints(std::u16string_view, std::u16string_view) override { ++hints; }
    void EnablePaletteTabs(bool enable) override { tabsEnabled = enable ? 1 : 0; }
    // Keeps a copy of the request for the test to inspect and answers with cancel, so the dialog
    // itself leaves the calibration alone.
    int RunCalibrationDialog(CDornDoc&, const CalibrationRequest& r) override {
        dialogs.push_back(r);
        return kIdCancel;
    }
    // Answers at once with the scripted text and OK, which lets the text tool finish its item
    // within a single press.
    int RunTextEntry(MeasureTextEntry& e) override {
        e.text = entryText;
        return kIdOk;
    }
};

// A measurement layer over a kW x kH picture at 2 um a pixel (a 3 x 4 pixel reference of 10 um).
struct DrawFixture : DocFixture {
    BlockText text;
    // The rasterizer that was installed before this fixture; the destructor puts it back.
    TextRasterizer* oldText = nullptr;
    FakeMeasureUi ui;
    int layer = -1;
    // The calibration and zoom are in place before any tool runs, because items are measured and
    // labelled as they are added.
    explicit DrawFixture(float zoom = 1.0f) : DocFixture(kW, kH) {
        oldText = SetTextRasterizer(&text);
        InstallMeasureUi(&ui);
        MeasureCalibration& c = host.values.m_Calibration;
        // The reference length is sqrt(3*3 + 4*4) = 5 pixels for 10 um, which gives 2 um a pixel.
        c.m_nCalibDx = 3, c.m_nCalibDy = 4, c.m_fCalibLength = 10.0f, c.m_strUnit = u"um";
        d().m_fZoom = zoom;
        EXPECT_TRUE(d().ActivateMeasureLayer());
        layer = d().m_nCurLayer;
        // Commits the still empty layer, so that later tool steps have a base without any shape on
        // it.
        d().StoreCommittedSnapshot(layer);
        // Drops what the setup recorded, so a test sees just its own messages. The calibration in
        // host.values has to survive this call.
        host.Clear();
    }
    // The destructor body runs before the members die and before the DocFixture base is destroyed.
    // Without it the installed pointers would refer to text and ui after their end, while the
    // document still exists.
    ~DrawFixture() {
        InstallMeasureUi(nullptr);
        SetTextRasterizer(oldText);
    }
    // The view point over layer pixel (x, y) (the layer lies at the origin; rows count from the bottom).
    int VX(int x) { return static_cast<int>(x * d().m_fZoom); }
    // At zoom 2, layer row 14 gives (100 - 1 - 14) * 2 = 170.
    int VY(int y) { return static_cast<int>((kH - 1 - y) * d().m_fZoom); }
    const LayerRecord& L() { return rec(layer); }
    std::size_t Idx(int x, int y) { return static_cast<std::size_t>(y) * L().nWidth + x; }
    int Alpha(int x, int y) { return L().pTrans[Idx(x, y)]; }
    // The mask drops the top byte, so the result compares equal to a plain RGB() value.
    COLORREF Colour(int x, int y) {
        return Plaxon::QuadToColorRef(d().m_pImage->GetLayerPixelColor(d().m_Layers, layer, x, y)) & 0xFFFFFF;
    }
    // Counts pixels with any nonzero transparency value, not just 255, so a faint leftover also
    // changes the number.
    int Opaque() {
        return static_cast<int>(
            std::count_if(L().pTrans, L().pTrans + L().nPlaneSize, [](auto a) { return a; }));
    }
    // The row is not checked against m_nMeasureItems, so tests assert the item count before they
    // read a record.
    MeasureItem& Item(int row) { return d().m_pMeasureItems[static_cast<std::size_t>(row)]; }
    void Down(int tool, int lx, int ly) { d().MeasureToolButtonDown(tool, VX(lx), VY(ly)); }
    void Drag(int tool, int lx, int ly) { d().MeasureToolDragStep(tool, VX(lx), VY(ly)); }
    void Up(int tool, int lx, int ly) { d().MeasureToolButtonUp(tool, VX(lx), VY(ly)); }
    // A failed ASSERT leaves this helper but not the calling test, which goes on with the previous
    // tool.
    void Choose(int tool) { ASSERT_TRUE(d().OnMeasureCommand(tool)); }
    // Every drawn pixel is covered exactly once and only drawn pixels are covered.
    void ExpectCountedOnce() {
        const std::uint8_t* count = d().m_Layers.pVecCount;
        for (std::int64_t i = 0; i < L().nPlaneSize; ++i) {
            // The assertion ends the helper at the first wrong pixel instead of reporting up to
            // 10000 of them.
            ASSERT_EQ(count[i], L().pTrans[i] ? 1 : 0) << "pixel " << i;
        }
    }
};

// ---- values at a known calibration, at zoom 1 and 2 -----------------------------------------------------

class MeasureValues : public ::testing::TestWithParam<float> {};

// The expected values are the same for both zooms, because the zoom changes the view points but
// not the layer pixels being measured.
TEST_P(MeasureValues, EachKindAtTwoMicrometresAPixel) {
    DrawFixture f(GetParam());
    CDornDoc& d = f.d();
    // Line (10,10)-(13,14): 5 pixels.
    f.Choose(3455);
    f.Down(3455, 10, 10);
    // Release without a drag step in between still has to add the line, with its end taken from
    // the release point.
    f.Up(3455, 13, 14);
    ASSERT_EQ(d.m_nMeasureItems, 1);
    EXPECT_NEAR(f.Item(0).fLength, 10.0, 1e-4);
    EXPECT_NE(std::find(f.text.drawn.begin(), f.text.drawn.end(), u"10.00 um"), f.text.drawn.end());
    // The format switch affects the label text alone: the recompute returns 10.0 as before but
    // draws the label with one decimal.
    f.host.values.m_bOneDecimal = 1;
    f.text.drawn.clear();
    EXPECT_NEAR(d.RecomputeMeasureItem(0, false), 10.0, 1e-4);
    EXPECT_NE(std::find(f.text.drawn.begin(), f.text.drawn.end(), u"10.0 um"), f.text.drawn.end());
    f.host.values.m_bOneDecimal = 0;

    // Circle centre (50,50), rim (53,54).
    f.Choose(3471);
    f.Down(3471, 50, 50);
    f.Drag(3471, 52, 52);
    f.Up(3471, 53, 54);
    ASSERT_EQ(d.m_nMeasureItems, 2);
    // The rim is 3 across and 4 up from the centre, so the radius is 5 pixels or 10 um.
    EXPECT_NEAR(f.Item(1).fRadius, 10.0, 1e-4);
    EXPECT_NEAR(f.Item(1).fDiameter, 20.0, 1e-4);

    // Rectangle 6 x 8 pixels.
    f.Choose(3457);
    f.Down(3457, 20, 60);
    f.Drag(3457, 24, 64);
    f.Up(3457, 26, 68);
    ASSERT_EQ(d.m_nMeasureItems, 3);
    // 6 pixels are 12 um and 8 pixels are 16 um, so the area is 12 * 16 = 192.
    EXPECT_NEAR(f.Item(2).fArea, 192.0, 1e-4);

    // The 3-4-5 triangle's angles.
    struct Angle {
        PointI p0, v, p2;
        double degrees;
    };
    // The vertex is the second point. At (60,10) the arms are (3,0) and (3,4), which gives
    // atan(4/3) = 53.1301 degrees; the three angles add up to 180.
    const Angle angles[] = {{{60, 10}, {63, 10}, {63, 14}, 90.0},
                            {{63, 10}, {60, 10}, {63, 14}, 53.1301},
                            {{60, 10}, {63, 14}, {63, 10}, 36.8699}};
    f.Choose(3467);
    int row = 3;
    for (const Angle& a : angles) {
        // The third press completes the angle, so no release is sent.
        f.Down(3467, a.p0.x, a.p0.y);
        f.Down(3467, a.v.x, a.v.y);
        f.Down(3467, a.p2.x, a.p2.y);
        ASSERT_EQ(d.m_nMeasureItems, row + 1);
        EXPECT_NEAR(f.Item(row).fAngle, a.degrees, 1e-4);
        ++row;
    }

    // Polyline (10,10),(13,14),(13,20): 5 + 6 pixels, added when another tool is chosen.
    f.Choose(3463);
    for (PointI p : {PointI{10, 30}, PointI{13, 34}, PointI{13, 40}}) f.Down(3463, p.x, p.y);
    // The palette tabs are off while a continuous shape is pending and must be back on once the
    // select tool has finished the polygon below.
    EXPECT_EQ(f.ui.tabsEnabled, 0);
    f.Choose(3462);
    ASSERT_EQ(d.m_nMeasureItems, row + 1);
    EXPECT_EQ(f.Item(row).strKind, kKindPolyline);
    // 5 + 6 = 11 pixels, times 2 um.
    EXPECT_NEAR(f.Item(row).fLength, 22.0, 1e-4);
    ++row;

    // The square polygon: 81 interior pixels (the outline is not counted).
    for (PointI p : {PointI{70, 70}, PointI{80, 70}, PointI{80, 80}, PointI{70, 80}}) f.Down(3462, p.x, p.y);
    f.Choose(3416);
    ASSERT_EQ(d.m_nMeasureItems, row + 1);
    EXPECT_EQ(f.Item(row).strKind, kKindPolygon);
    // A 10 by 10 outline encloses 9 * 9 = 81 pixels, each 2 * 2 = 4 square um, so 324.
    EXPECT_NEAR(f.Item(row).fArea, 324.0, 1e-4);
    EXPECT_EQ(f.ui.tabsEnabled, 1);
    ++row;

    // Ellipse: two pixel radii, not calibrated.
    f.Choose(3472);
    for (PointI p : {PointI{50, 80}, PointI{50, 86}, PointI{58, 80}}) f.Down(3472, p.x, p.y);
    ASSERT_EQ(d.m_nMeasureItems, row + 1);
    EXPECT_EQ(f.Item(row).strKind, kKindEllipse);
    // The second press lies 6 pixels from the centre and its distance lands in fDiameter; the
    // third lies 8 pixels away and lands in fRadius.
    EXPECT_FLOAT_EQ(f.Item(row).fDiameter, 6.0f);
    EXPECT_FLOAT_EQ(f.Item(row).fRadius, 8.0f);
}

INSTANTIATE_TEST_SUITE_P(Zoom, MeasureValues, ::testing::Values(1.0f, 2.0f));

// Parallel distances: the perpendicular through the point (slope in single precision), its crossing with
// the reference truncated, and the calibrated length from the point to that foot.
TEST_P(MeasureValues, ParallelDistancesThroughThePartsTruncations) {
    DrawFixture f(GetParam());
    const float z = GetParam();
    struct Case {
        int rx1, ry1, rx2, ry2;  // reference, view points at zoom 1
        int x, y;
        double um;
    };
    // In the last case the exact foot would give sqrt(57.8) pixels, about 15.21 um, while the
    // truncated foot (8, 4) gives sqrt(58), about 15.23 um. The tolerance of 1e-4 tells the two
    // apart.
    const Case cases[] = {
        {10, 50, 60, 50, 30, 20, 60.0},                     // horizontal: foot (30, 50)
        {50, 10, 50, 80, 20, 30, 60.0},                     // vertical: foot (50, 30)
        {0, 0, 40, 40, 10, 30, std::sqrt(200.0) / 5 * 10},  // 45 degrees: foot (20, 20)
        {0, 0, 20, 10, 5, 11, std::sqrt(58.0) / 5 * 10},    // foot (8.4, 4.2) truncated to (8, 4)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // The reference is four view coordinates, x1, y1, x2, y2, so it is scaled by the zoom like
        // the point.
        int* r = f.d().m_rcRefLine;
        r[0] = static_cast<int>(c.rx1 * z), r[1] = static_cast<int>(c.ry1 * z);
        r[2] = static_cast<int>(c.rx2 * z), r[3] = static_cast<int>(c.ry2 * z);
        // Setting the flag by hand stands for the drag that would normally define the reference.
        f.d().m_bRefLine = 1;
        const int before = f.d().m_nMeasureItems;
        EXPECT_NEAR(f.d().MeasureParallelDistance(static_cast<int>(c.x * z), static_cast<int>(c.y * z), 1),
                    c.um, 1e-4);
        EXPECT_EQ(f.d().m_nMeasureItems, before + 1);
    }
    // A reference of zero length: the message, and the flag cleared.
    int* r = f.d().m_rcRefLine;
    // Equal end points leave no direction to build a perpendicular from, so the result is 0 and
    // the user is told to drag a reference first.
    r[0] = r[2] = 5, r[1] = r[3] = 5;
    EXPECT_EQ(f.d().MeasureParallelDistance(20, 20, 1), 0.0);
    EXPECT_EQ(f.d().m_bRefLine, 0);
    ASSERT_FALSE(f.host.messages.empty());
    EXPECT_EQ(f.host.messages.back(), "クリックではないＤｒａｇで先ず基準線を決めます。");
}

TEST(MeasureLabels, ValuesRoundOneOrTwoDecimalsAndNeverShowNan) {
    DrawFixture f;
    struct Case {
        double value;
        int oneDecimal;
        std::u16string text;
    };
    // NaN and infinity have to come out as a plain zero in the chosen format, while a negative
    // value keeps its sign.
    const Case cases[] = {{12.345, 0, u"12.35"},      {12.345, 1, u"12.3"},  {12.345f, 0, u"12.35"},
                          {std::nan(""), 0, u"0.00"}, {INFINITY, 1, u"0.0"}, {-1.0, 0, u"-1.00"}};
    for (const Case& c : cases) {
        f.host.values.m_bOneDecimal = c.oneDecimal;
        EXPECT_EQ(f.d().MeasureValueText(c.value), c.text);
    }
}

TEST(MeasureLabels, CollinearAndZeroArmAnglesAreFinite) {
    DrawFixture f;
    struct Case {
        PointI p0, v, p2;
        double degrees;
    };
    // In the last case the arms are (-14,-6) and (14,6). Rounding can push their cosine just below
    // -1, where acos gives NaN, so the result has to be kept in range; the zero arm must not lead
    // to a division by 0.
    const Case cases[] = {{{10, 10}, {20, 10}, {30, 10}, 180.0},  // straight on
                          {{10, 10}, {20, 10}, {10, 10}, 0.0},    // folded back
                          {{10, 10}, {10, 10}, {30, 10}, 0.0},    // an arm of length 0
                          {{7, 3}, {21, 9}, {35, 15}, 180.0}};    // collinear, rounding near -1
    for (const Case& c : cases) {
        f.d().m_ptAngle[0] = c.p0, f.d().m_ptAngle[1] = c.v, f.d().m_ptAngle[2] = c.p2;
        // Three points are stored and the step is 3, the state after the third press.
        f.d().m_nAngleStep = 3;
        const double a = f.d().MeasureAngle(1, 1, 0, 1);
        EXPECT_TRUE(std::isfinite(a));
        EXPECT_NEAR(a, c.degrees, 1e-4);
    }
    // The returned angle is not enough: the stored records and the drawn labels are checked as
    // well, for whatever rows were added.
    for (int row = 0; row < f.d().m_nMeasureItems; ++row) EXPECT_TRUE(std::isfinite(f.Item(row).fAngle));
    for (const std::u16string& s : f.text.drawn) EXPECT_EQ(s.find(u"nan"), std::u16string::npos);
}

// ---- the layer after each kind ----------------------------------------------------------------------------

TEST(MeasureLayer, LinesInTheLineColourMarkersInTheMarkerColourEachPixelCountedOnce) {
    DrawFixture f;
    f.Choose(3455);
    f.Down(3455, 10, 50);
    f.Up(3455, 60, 50);
    // (35,50) is the middle of the line, well away from the markers at both ends.
    EXPECT_EQ(f.Colour(35, 50), RGB(255, 0, 0));  // the line
    EXPECT_EQ(f.Alpha(35, 50), 255);
    f.ExpectCountedOnce();
    // Highlighted, the end markers take the selected colour; the line keeps its own.
    f.d().m_nSelItem = 0;
    f.d().RecomputeMeasureItem(0, false);
    // (60,52) lies two pixels off the line's end, so the colour found there comes from the marker
    // and not from the line.
    EXPECT_EQ(f.Colour(60, 52), RGB(0, 0, 255));
    EXPECT_EQ(f.Colour(35, 50), RGB(255, 0, 0));
    f.d().m_nSelItem = -1;
}

TEST(MeasureLayer, EveryKindCountsItsPixelsOnceAndLabelsOnlyWithLabelsOn) {
    for (int labels : {1, 0}) {
        SCOPED_TRACE(labels);
        DrawFixture f;
        // Set before the first shape, since labels are drawn together with their item.
        f.host.values.m_bMeasureLabels = labels;
        f.Choose(3471);
        f.Down(3471, 50, 50);
        f.Up(3471, 53, 54);
        f.Choose(3457);
        f.Down(3457, 10, 10);
        f.Up(3457, 30, 25);
        f.Choose(3409);
        f.Down(3409, 80, 80);
        f.Choose(3462);
        for (PointI p : {PointI{60, 10}, PointI{90, 10}, PointI{75, 35}}) f.Down(3462, p.x, p.y);
        // The polygon is still pending after its third press; choosing another tool makes it the
        // fourth item.
        f.Choose(3416);
        EXPECT_EQ(f.d().m_nMeasureItems, 4);
        f.ExpectCountedOnce();
        // A rebuild that added to the old counts instead of starting over would leave 2 in the
        // drawn pixels.
        f.d().RecomputeAllMeasurements();
        f.ExpectCountedOnce();
        // Only the point mark's glyph is drawn without labels.
        const std::size_t values =
            std::count_if(f.text.drawn.begin(), f.text.drawn.end(),
                          [](const std::u16string& s) { return s.find(u"um") != s.npos; });
        // The strings come from both the first drawing and the recompute, so with labels off
        // neither may produce a value with a unit.
        EXPECT_EQ(values > 0, labels == 1);
    }
}

// ---- the tools, scripted
// -----------------------------------------------------------------------------------

TEST(MeasureTools, ContinuousShapesAreAddedByTheNextToolAndDroppedByEndContinuous) {
    DrawFixture f;
    CDornDoc& d = f.d();
    // Read before the first press, so that the later comparison shows the layer fully restored.
    const int before = f.Opaque();
    f.Choose(3462);
    for (PointI p : {PointI{10, 10}, PointI{40, 10}, PointI{25, 40}}) f.Down(3462, p.x, p.y);
    EXPECT_GT(f.Opaque(), before);
    // Unlike a tool command, this one throws the pending shape away: no item, no points, and its
    // pixels are gone.
    f.Choose(3306);
    EXPECT_EQ(d.m_nMeasureItems, 0);
    EXPECT_EQ(d.m_nMeasurePoints, 0);
    EXPECT_EQ(f.Opaque(), before);
    EXPECT_EQ(f.ui.tabsEnabled, 1);

    // The text tool adds a pending polygon first, like every tool command.
    f.Choose(3462);
    for (PointI p : {PointI{10, 10}, PointI{40, 10}, PointI{25, 40}}) f.Down(3462, p.x, p.y);
    f.Choose(3475);
    ASSERT_EQ(d.m_nMeasureItems, 1);
    EXPECT_EQ(f.Item(0).strKind, kKindPolygon);
    // Three presses give three stored points; the closing segment is not stored as a fourth one.
    EXPECT_EQ(f.Item(0).pPoints.size(), 3u);
    EXPECT_EQ(d.m_nMeasurePoints, 0);
    f.Down(3475, 50, 50);
    ASSERT_EQ(d.m_nMeasureItems, 2);
    EXPECT_EQ(f.Item(1).strKind, kKindText);
    EXPECT_EQ(f.Item(1).strText, u"메모");
}

TEST(MeasureTools, ThePolygonDrawsNothingWithoutThePaletteAndIgnoresThe301stNode) {
    DrawFixture f;
    CDornDoc& d = f.d();
    f.ui.palette = false;
    f.Choose(3463);
    const int before = f.Opaque();
    for (PointI p : {PointI{10, 10}, PointI{40, 10}}) f.Down(3463, p.x, p.y);
    EXPECT_EQ(f.Opaque(), before);
    f.ui.palette = true;
    // The two presses made without the palette were stored although nothing was drawn, so this
    // loop goes on with node 2. Presses 300 to 304 find the path full and change nothing.
    for (int i = 2; i < 305; ++i) f.Down(3463, 10 + i % 80, 10 + i / 80);
    EXPECT_EQ(d.m_nMeasurePoints, 300);
    // Node 299 is (10 + 59, 10 + 3) = (69, 13), so the last accepted press was not overwritten by
    // a later one.
    EXPECT_EQ(d.m_ptMeasurePath[299], (PointI{10 + 299 % 80, 10 + 299 / 80}));
}

TEST(MeasureTools, ClicksWithoutDragAndTheSegmentDistanceFlow) {
    DrawFixture f;
    CDornDoc& d = f.d();
    // The line tool adds a line of length 0; the parallel tool adds nothing.
    f.Choose(3455);
    f.Down(3455, 20, 20);
    f.Up(3455, 20, 20);
    ASSERT_EQ(d.m_nMeasureItems, 1);
    EXPECT_EQ(f.Item(0).fLength, 0.0f);
    f.Choose(3466);
    f.Down(3466, 20, 20);
    f.Up(3466, 20, 20);
    EXPECT_EQ(d.m_nMeasureItems, 1);
    // A parallel drag becomes the reference and an item; a click then copies it to the click.
    f.Down(3466, 10, 10);
    f.Drag(3466, 12, 12);
    f.Up(3466, 13, 14);
    ASSERT_EQ(d.m_nMeasureItems, 2);
    EXPECT_EQ(d.m_bRefLine, 1);
    f.Down(3466, 40, 40);
    f.Up(3466, 40, 40);
    ASSERT_EQ(d.m_nMeasureItems, 3);
    // The copy has the reference's length, 5 pixels or 10 um, although the click itself did not
    // move.
    EXPECT_NEAR(f.Item(2).fLength, 10.0, 1e-4);

    // Segment distance: the first drag only defines the reference; each click adds its foot distance.
    f.Choose(3470);
    // Choosing this tool forgets the reference left by the parallel tool.
    EXPECT_EQ(d.m_bRefLine, 0);
    f.Down(3470, 10, 60);
    f.Drag(3470, 30, 60);
    f.Up(3470, 60, 60);
    EXPECT_EQ(d.m_nMeasureItems, 3);
    EXPECT_EQ(d.m_bRefLine, 1);
    f.Down(3470, 30, 80);
    f.Up(3470, 30, 80);
    ASSERT_EQ(d.m_nMeasureItems, 4);
    EXPECT_NEAR(f.Item(3).fLength, 40.0, 1e-4);  // 20 pixels
    // The reference survives the first click. This one is 10 pixels from row 60, so it measures 20
    // um.
    f.Down(3470, 40, 70);
    f.Up(3470, 40, 70);
    ASSERT_EQ(d.m_nMeasureItems, 5);
    EXPECT_NEAR(f.Item(4).fLength, 20.0, 1e-4);
    // End continuous drops the reference line.
    f.Choose(3306);
    EXPECT_EQ(d.m_bRefLine, 0);
}

TEST(MeasureTools, PointMarksAreNumberedAndKeepTheirNumbersThroughARecompute) {
    DrawFixture f;
    f.Choose(3409);
    for (int i = 0; i < 3; ++i) f.Down(3409, 20 + 20 * i, 50);
    ASSERT_EQ(f.d().m_nMeasureItems, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Item(i).nMarkNo, i);
    // Cleared so that the digits collected below come from the recompute alone.
    f.text.drawn.clear();
    f.d().RecomputeAllMeasurements();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Item(i).nMarkNo, i);
    std::vector<std::u16string> numbers;
    for (const std::u16string& s : f.text.drawn)
        if (s.size() == 1 && s[0] >= u'0' && s[0] <= u'9') numbers.push_back(s);
    // The order matters as well as the digits: the rows are redrawn from first to last without
    // being renumbered.
    EXPECT_EQ(numbers, (std::vector<std::u16string>{u"0", u"1", u"2"}));
}

TEST(MeasureTools, AReferenceDragAtZoomTwoReopensTheDialogWithLayerPixelExtents) {
    DrawFixture f(2.0f);
    CDornDoc& d = f.d();
    f.Choose(3455);
    // With this flag set, the next line drag measures a calibration reference instead of adding an
    // item.
    f.host.values.m_Calibration.m_bCalibDragging = 1;
    const int before = f.Opaque();
    f.Down(3455, 10, 10);
    f.Drag(3455, 20, 20);
    f.Up(3455, 40, 50);
    ASSERT_EQ(f.ui.dialogs.size(), 1u);
    EXPECT_TRUE(f.ui.dialogs[0].hasDragResult);
    // The view moved by 60 and 80, and dividing by the zoom of 2 gives 30 and 40 layer pixels.
    EXPECT_EQ(f.ui.dialogs[0].dragDx, 30);
    EXPECT_EQ(f.ui.dialogs[0].dragDy, 40);
    EXPECT_EQ(d.m_nMeasureItems, 0);
    EXPECT_EQ(f.Opaque(), before);
    // Both drag flags are cleared although the dialog was cancelled, so the next drag is an
    // ordinary line again.
    EXPECT_EQ(f.host.values.m_Calibration.m_bCalibDragging, 0);
    EXPECT_EQ(d.m_bCalibDrag, 0);
}

TEST(MeasureTools, TheSelectToolGrabsItemsAndShowsTheirCursors) {
    DrawFixture f;
    CDornDoc& d = f.d();
    f.Choose(3455);
    f.Down(3455, 10, 50);
    f.Up(3455, 60, 50);
    f.Choose(3416);
    EXPECT_EQ(d.MeasureToolCursor(3416, f.VX(11), f.VY(50)), 2049);
    // The nearer end (60,50) is 30 and 40 pixels away. The squared distance is exactly 2500, which
    // is not below the limit for a hit.
    EXPECT_EQ(d.MeasureToolCursor(3416, f.VX(90), f.VY(10)), 0);
    f.Down(3416, 11, 50);
    EXPECT_EQ(d.m_nSelItem, 0);
    // The first press selects the item without grabbing a point, even one pixel from its end.
    EXPECT_EQ(d.m_nGrabPoint, -1);
    f.Drag(3416, 20, 50);
    f.Up(3416, 20, 50);
    // The drag moved the near end from x 10 to 20, which leaves 40 pixels or 80 um.
    EXPECT_EQ(f.Item(0).pPoints[0], (PointI{20, 50}));
    EXPECT_NEAR(f.Item(0).fLength, 80.0, 1e-4);
    f.Down(3416, 90, 10);
    EXPECT_EQ(d.m_nSelItem, -1);
}

TEST(MeasureTools, NodeEditingWithoutASelectionAsksForOne) {
    DrawFixture f;
    f.Choose(3419);
    f.Down(3419, 10, 10);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "[선택/수정] 버튼으로 대상을 정하고 실행하십시요");
}

TEST(MeasureTools, ToolCommandsMakeTheirToolCurrentUnlessTheFrameRefuses) {
    DrawFixture f;
    for (int tool : {3409, 3416, 3455, 3466, 3457, 3470, 3471, 3467, 3462, 3463, 3419, 3427, 3472, 3475}) {
        f.Choose(tool);
        EXPECT_EQ(f.host.values.m_nCurTool, tool);
        // The previous tool is brought up to date by the same command, so choosing a tool again
        // does not count as a switch.
        EXPECT_EQ(f.host.values.m_nPrevTool, tool);
    }
    f.host.refuseTools = true;
    f.Choose(3455);
    // A refused command still reports that it was handled, and the last tool of the list stays
    // current.
    EXPECT_EQ(f.host.values.m_nCurTool, 3475);
}

}  // namespace
