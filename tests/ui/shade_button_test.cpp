// The shaded buttons: palette ramp, the nine faces against a plain transcription, small windows, the
// push/check/radio rules driven through QTest, the swatch button, and a screenshot of every state.
#include "shell/shade_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTest>
#include <algorithm>
#include <memory>

#include "panels/dialog_builder.h"
#include "platform/core/rand15.h"
#include "res/icons.h"
#include "shell/colour_button.h"

namespace {

// Checks the shaded buttons from the bottom up: palette and bitmap header, then the face indexes,
// then the buttons, icons and controls that use them. Tests on the shade fixtures replace the
// system colours with these fixed ones, so expected palette values can be worked out by hand. Face
// noise comes from the shared UiRand(), which has to be seeded right before a build whose indexes
// are compared. ReferenceFace repeats the formulas with a generator of its own and must draw in
// the same order. The behaviour tests send events to buttons in a shown host window and read back
// state, tips or grabbed pixels.
ShadeSysColours FixedColours() {
    ShadeSysColours s;
    s.shadow = QColor(10, 20, 30);
    s.face = QColor(200, 100, 50);
    s.highlight = QColor(250, 240, 230);
    s.buttonText = QColor(0, 0, 0);
    s.greyText = QColor(128, 128, 128);
    s.darkShadow = QColor(0, 0, 0);
    s.light = QColor(220, 220, 220);
    return s;
}

// Keeps the fixed colours in force for one test. The override is shared by the whole process, so
// TearDown lifts it with nullopt; otherwise later tests would still see these colours.
class ShadeFixture : public ::testing::Test {
  protected:
    void SetUp() override { ShadeSysColours::Override(FixedColours()); }
    void TearDown() override { ShadeSysColours::Override(std::nullopt); }
};

using ShadePalette = ShadeFixture;

TEST_F(ShadePalette, RampRunsFromShadowThroughFaceToHighlight) {
    CShadeDib dib;
    ASSERT_NE(dib.Create(4, 4, 8), nullptr);
    FillShadePalette(dib, FixedColours());
    // Entry 64 is half way from shadow to face: red is (10 + 200) / 2 = 105. From 128 on, face
    // counts 255 - i parts and highlight i - 127 parts of 128, so entry 129 has red (200 * 126 +
    // 250 * 2) / 128 = 200 and green (100 * 126 + 240 * 2) / 128 = 102.
    struct Case {
        int index;
        COLORREF expected;
    };
    // Entry 128 is written by both rules; the second, (face * 127 + highlight) / 128, wins.
    const Case cases[] = {{0, RGB(10, 20, 30)},
                          {64, RGB(105, 60, 40)},
                          {128, RGB(200, 101, 51)},
                          {129, RGB(200, 102, 52)},
                          {255, RGB(250, 240, 230)}};
    for (const Case& c : cases) EXPECT_EQ(dib.PaletteColour(c.index), c.expected) << c.index;
}

TEST(ShadeDib, HeaderRoundsBitDepthsAndPadsRows) {
    struct Case {
        int asked, bpp, entries, width, rowBytes;
    };
    // Rows are padded to a multiple of 4 bytes: 33 pixels at 1 bit need 5 bytes and take 8, and 3
    // pixels at 24 bits need 9 and take 12. A depth in between goes up, 3 to 4 and 16 to 24, and
    // 24 bits has no palette.
    const Case cases[] = {{1, 1, 2, 33, 8}, {3, 4, 16, 9, 8}, {8, 8, 256, 5, 8}, {16, 24, 0, 3, 12}};
    for (const Case& c : cases) {
        CShadeDib dib;
        const std::uint8_t* h = dib.Create(c.width, 2, c.asked);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dib.BitsPerPixel(), c.bpp);
        EXPECT_EQ(dib.PaletteEntries(), c.entries);
        EXPECT_EQ(dib.RowBytes(), c.rowBytes);
        // The block starts with the 40-byte BITMAPINFOHEADER. Its fields are little-endian and the
        // values here stay below 256 (the largest image size is 12 * 2 = 24), so the lowest byte
        // of each field holds the whole value.
        EXPECT_EQ(h[0], 40);
        EXPECT_EQ(h[12], 1);               // planes
        EXPECT_EQ(h[14], c.bpp);           // bit count
        EXPECT_EQ(h[20], c.rowBytes * 2);  // image size
    }
    // A zero width and a width of 40000 are refused with null, and the object left empty that way
    // answers false from Draw.
    CShadeDib none;
    EXPECT_EQ(none.Create(0, 5, 8), nullptr);
    EXPECT_EQ(none.Create(40000, 1, 8), nullptr);
    EXPECT_FALSE(none.Draw(nullptr, 0, 0));
}

TEST(ShadeDib, BlendPaletteMovesEveryEntryTowardTheColour) {
    CShadeDib dib;
    ASSERT_NE(dib.Create(2, 2, 1), nullptr);
    dib.SetPaletteColour(0, RGB(0, 100, 200));
    dib.SetPaletteColour(1, RGB(255, 255, 255));
    // Each channel becomes (old * 70 + colour * 30) / 100, rounded down: blue of entry 0 is (200 *
    // 70 + 50 * 30) / 100 = 155, and red of entry 1 is (255 * 70 + 100 * 30) / 100 = 208.
    dib.BlendPalette(RGB(100, 0, 50), 30);
    EXPECT_EQ(dib.PaletteColour(0), RGB(30, 70, 155));
    EXPECT_EQ(dib.PaletteColour(1), RGB(208, 178, 193));
    dib.BlendPalette(RGB(1, 2, 3), 250);  // capped at 100
    EXPECT_EQ(dib.PaletteColour(0), RGB(1, 2, 3));
}

// ---- the faces against a plain transcription of the formulas ------------------------------------------

int RefCube(int t) {
    // Maps -127..127 to -125..125 with a flat middle: 64 gives 16, while 25 gives 15625 / 16384 =
    // 0. Division truncates toward zero, so negative input mirrors positive input exactly.
    return t * t * t / 16384;
}

// Face indexes, row y from the bottom, written as the formulas read with their own generator.
std::vector<int> ReferenceFace(int style, int W, int Hh, int D, std::uint32_t seed) {
    // One generator feeds the whole face, so the order of draws is part of the result: a draw too
    // many or too few shifts the noise of the pixels after it.
    Rand15 r(seed);
    std::vector<int> px(static_cast<std::size_t>(W * Hh));
    auto at = [&](int x, int y) -> int& { return px[static_cast<std::size_t>(y * W + x)]; };
    // E keeps the ramps D away from both ends of the palette and J is the span left between: D = 8
    // gives E = 8 and J = 239. G is 1 for D = 0 because 32767 / G would otherwise divide by zero.
    const int E = D, J = 255 - 2 * E, G = D == 0 ? 1 : 2 * D;
    // For D = 8 the divisor is 32767 / 16 = 2047, so a draw of 0 gives -8, 16376 gives 0 and 32767
    // gives 8. With D = 0 a number is still drawn.
    auto noise = [&] { return r.Next() / (32767 / G) - D; };
    // Wraps like a byte instead of clamping: 258 is stored as 2 and -3 as 253.
    auto store = [](int v) { return v & 0xFF; };
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x) {
            int v = 0;
            // t4 rises with the row and t5 falls from left to right. With 24 rows t4 runs from
            // -127 to 244 - 127 = 117; with 40 columns t5 runs from 128 at x = 0 to 6 - 127 =
            // -121.
            const int t4 = y * 255 / Hh - 127, t5 = 255 * (W - x) / W - 127;
            switch (style) {
                case 1:
                    // Each axis gets half the span and its own division. Merging the two terms
                    // into one fraction would round differently and be off by one at some pixels.
                    v = E + (J / 2) * (W - x) / W + y * (J / 2) / Hh + noise();
                    break;
                case 2:
                    v = E + y * J / Hh + noise();
                    break;
                case 3:
                    v = E + J * (W - x) / W + noise();
                    break;
                case 4:
                    // In the bottom row with E = 8, RefCube(-127) is -125, and -125 * 120 / 128 =
                    // -117, so the face starts at 11 before noise.
                    v = 128 + (RefCube(t4) * (128 - E)) / 128 + noise();
                    break;
                case 5:
                    v = 128 + (RefCube(t5) * (128 - E)) / 128 + noise();
                    break;
                case 6: {
                    v = (RefCube(t4) + RefCube(t5)) * (128 - E) / 128 + 128;
                    // The two cubes add up past the palette: the bottom right corner at 40 by 24
                    // with E = 8 gives (-125 - 108) * 120 / 128 + 128 = -90, raised to 8 here.
                    // Clamping before the noise leaves the noise its full swing.
                    v = std::clamp(v, E, 255 - E);
                    v += noise();
                    break;
                }
                case 7:
                    // E counts twice here because this style gets noise twice. With E = 10 the
                    // bottom row is 128 - 105 = 23, which two rounds of up to -10 bring no lower
                    // than 3.
                    v = RefCube(t4) * (64 - E) * 2 / 128 + 128 + noise();
                    break;
                case 8:
                    // No noise is drawn in this pass; a draw here would shift the random strokes
                    // below.
                    v = 0;
                    break;
                default:
                    v = 128 + noise();
                    break;
            }
            at(x, y) = store(v);
        }
    if (style == 7) {
        const int K7 = std::min(W / 6, 16);
        for (int row = 0; row < Hh; ++row) {
            const long long L = row - Hh / 2;
            // N is how far from the middle column a row keeps its plain shading. At 40 by 24, K7
            // is 6: the middle row has N = 14, so columns 0 to 5 and 35 to 39 are shaded as edges,
            // while row 0 has N = 6 + 14 = 20 and no edge. The two sides therefore bulge inward at
            // half height.
            const long long N = (K7 * L * L) / (Hh * Hh / 4) + W / 2 - K7;
            for (int x = 0; x < W; ++x) {
                if (N < x - W / 2) at(x, row) = store(E + 128 * (W - x) / K7);
                if (N < W / 2 - x) at(x, row) = store((255 - E) - 128 * x / K7);
                // Drawn for every pixel, edge or not, on top of the noise from the first pass.
                at(x, row) = store(at(x, row) + noise());
            }
        }
    }
    if (style == 8) {
        for (int n = 0; n < 200; ++n) {
            // The draws must stay in the order X, Y, M, V. X can reach W itself (32767 / 819 = 40
            // for a width of 40), as Y can reach Hh, so the strokes below test their bounds at
            // each step.
            const int X = r.Next() / (32767 / W), Y = r.Next() / (32767 / Hh);
            const int M = r.Next() / (32767 / std::min(W, Hh)), V = r.Next() / 819;
            for (int l = 0; l < M / 2; ++l) {
                // Y counts from the top here, and Hh - 1 - ... turns it into a row from the
                // bottom. The first arm runs left and down from X; the second runs right and up
                // from column W - X, so it is not a continuation of the first.
                if (X - l > 0 && X - l < W && Y + l < Hh) at(X - l, Hh - 1 - (Y + l)) = V;
                if (X + l < W && W - X + l < W && Y - l > 0 && Y - l < Hh)
                    at(W - X + l, Hh - 1 - (Y - l)) = V;
            }
        }
        // The 40 set aside is the largest stroke value V (32767 / 819). With D = 8, Q is 99, and
        // 40 + 94 + 99 + 16 = 249 still fits a byte at 40 by 24; the noise here is added without
        // subtracting D.
        const int Q = (J - 40) / 2;
        for (int y = 0; y < Hh; ++y)
            for (int x = 0; x < W; ++x)
                at(x, y) = store(at(x, y) + y * Q / Hh + Q * (W - x) / W + r.Next() / (32767 / G));
    }
    return px;
}

using ShadeFaces = ShadeFixture;

TEST_F(ShadeFaces, EveryStyleMatchesTheFormulaOnFortyByTwentyFour) {
    struct Case {
        int style, granularity;
        std::uint32_t seed;
    };
    // Granularity 0 covers the G = 1 branch, and style 12 shows that an unknown style falls to the
    // flat default, as style 0 does.
    const Case cases[] = {{0, 8, 1}, {1, 8, 2}, {2, 5, 3},  {3, 0, 4}, {4, 8, 5},
                          {5, 1, 6}, {6, 8, 7}, {7, 10, 8}, {8, 8, 9}, {12, 3, 10}};
    for (const Case& c : cases) {
        // The same seed goes to ReferenceFace below, so a builder that draws in another order
        // shows up as mismatches.
        UiRand().Seed(c.seed);
        CShadeDib face;
        BuildShadeFace(face, 40, 24, c.style, c.granularity, 0, 0, FixedColours());
        ASSERT_FALSE(face.Empty()) << c.style;
        const std::vector<int> ref = ReferenceFace(c.style, 40, 24, c.granularity, c.seed);
        int mismatches = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                if (face.Index(x, y) != ref[static_cast<std::size_t>(y * 40 + x)]) ++mismatches;
        EXPECT_EQ(mismatches, 0) << "style " << c.style;
    }
}

TEST_F(ShadeFaces, SwatchCaseIsTheColourThroughout) {
    const COLORREF k = RGB(12, 200, 99);
    CShadeDib face;
    // At a weight of 100 the colour replaces the whole palette, so a pixel shows k whatever index
    // it holds.
    BuildShadeFace(face, 28, 24, 0, 0, 100, k, FixedColours());
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 28; ++x) ASSERT_EQ(face.PixelColour(x, y), k) << x << "," << y;
}

TEST_F(ShadeFaces, TinyAndHugeWindowsGetAPlainFace) {
    struct Case {
        int w, h;
    };
    // A side of 1 or a width of 5 is too small for the formulas and gives index 128 throughout,
    // without noise although the granularity is 8. A zero side gives no bitmap at all.
    const Case cases[] = {{1, 1}, {5, 30}, {30, 1}, {0, 10}, {10, 0}};
    for (int style = 0; style <= 9; ++style)
        for (const Case& c : cases) {
            CShadeDib face;
            BuildShadeFace(face, c.w, c.h, style, 8, 0, 0, FixedColours());
            if (c.w <= 0 || c.h <= 0) {
                EXPECT_TRUE(face.Empty());
                continue;
            }
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    ASSERT_EQ(face.Index(x, y), 128) << style << " " << c.w << "x" << c.h;
        }
    CShadeDib wide;
    BuildShadeFace(wide, 40000, 2, 8, 8, 0, 0, FixedColours());
    EXPECT_TRUE(wide.Empty());
}

TEST_F(ShadeFaces, ButtonFacesDrawFromTheirOwnGenerator) {
    // Building a face must leave the engine's sequence alone, or showing a button would change
    // later results that depend on it.
    EngineRand().Seed(1);
    const std::uint32_t engine = EngineRand().State();
    const std::uint32_t ui = UiRand().State();
    CShadeIconButton b;
    b.resize(40, 24);
    b.ApplyShadeStyle(6, 8, 10, 0, 0);
    EXPECT_EQ(EngineRand().State(), engine);
    EXPECT_NE(UiRand().State(), ui);
}

TEST_F(ShadeFaces, SixBitmapsAndDottedFocusStrips) {
    CShadeIconButton b;
    b.resize(40, 24);
    b.ApplyShadeStyle(4, 8, 50, 0, 0);
    // The strips are shorter than the button by 4 pixels at each end, the horizontal one by one
    // more: 31 wide and 16 high for 40 by 24.
    EXPECT_EQ(b.FocusH().Width(), 40 - 8 - 1);
    EXPECT_EQ(b.FocusV().Height(), 24 - 8);
    for (int k = 0; k < b.FocusH().Width(); ++k) EXPECT_EQ(b.FocusH().Index(k, 0), k % 2 ? 255 : 0);
    for (int k = 0; k < b.FocusV().Height(); ++k) EXPECT_EQ(b.FocusV().Index(0, k), k % 2 ? 255 : 0);
    // Disabled is the face; hover and pressed are the face with a lighter palette.
    for (int i : {0, 100, 200}) {
        EXPECT_EQ(b.DisabledFace().PaletteColour(i), b.Face().PaletteColour(i));
        EXPECT_EQ(b.PressedFace().PaletteColour(i), b.HoverFace().PaletteColour(i));
    }
    // Red goes from 10 toward 250 by 50 percent, 10 + 120 = 130; green 20 + 110 and blue 30 + 100
    // give 130 too.
    EXPECT_EQ(b.HoverFace().PaletteColour(0), RGB(130, 130, 130));  // shadow half way to highlight
    EXPECT_EQ(b.HoverFace().Index(7, 9), b.Face().Index(7, 9));
}

// ---- behaviour ----------------------------------------------------------------------------------------

class ShadeButtons : public ShadeFixture {
  protected:
    // The base SetUp comes first so that the colour override is in force before any button builds
    // a face.
    void SetUp() override {
        ShadeFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(300, 100);
        host->show();
    }
    CShadeIconButton* Make(ShadeWindowStyle::Type type, int x = 10) {
        ShadeWindowStyle s;
        s.type = type;
        s.pushLike = true;
        CShadeIconButton* b = MakeShadeButton(host.get(), QRect(x, 10, 40, 24), QStringLiteral("b"), s);
        b->show();
        return b;
    }
    // Destroyed with the fixture, after TearDown, so the buttons outlive a group that is local to
    // a test.
    std::unique_ptr<QWidget> host;
};

TEST_F(ShadeButtons, AttachingSetsKindDefaultFaceAndFlat) {
    ShadeWindowStyle plain;  // a push button without the push-like bit still pushes
    CShadeIconButton* push = MakeShadeButton(host.get(), QRect(0, 0, 40, 24), QString(), plain);
    EXPECT_EQ(push->Kind(), CShadeIconButton::kPush);
    EXPECT_TRUE(push->m_bPushLook);
    EXPECT_TRUE(push->m_bBorder);
    EXPECT_TRUE(push->m_bFlat);
    EXPECT_EQ(push->Face().Width(), 40);
    ShadeWindowStyle check;
    check.type = ShadeWindowStyle::AutoCheckBox;
    CShadeIconButton* box = MakeShadeButton(host.get(), QRect(50, 0, 40, 24), QString(), check);
    EXPECT_EQ(box->Kind(), CShadeIconButton::kCheckBox);
    EXPECT_FALSE(box->m_bBorder);  // not push-like: no edges
    EXPECT_EQ(box->m_font.pixelSize(), 12);
}

TEST_F(ShadeButtons, PushButtonNeverReportsChecked) {
    CShadeIconButton* b = Make(ShadeWindowStyle::Push);
    // SetCheck(1) on a push button has to leave no trace, in GetCheck() or in Qt's own
    // isChecked().
    b->SetCheck(1);
    EXPECT_FALSE(b->GetCheck());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->GetCheck());
    EXPECT_FALSE(b->isChecked());
}

TEST_F(ShadeButtons, RadioGroupUnchecksTheOtherShadeButtonsOnly) {
    ShadeButtonGroup group;
    CShadeIconButton* r[3] = {Make(ShadeWindowStyle::AutoRadio, 10), Make(ShadeWindowStyle::AutoRadio, 60),
                              Make(ShadeWindowStyle::AutoRadio, 110)};
    auto* plain = new QCheckBox(host.get());
    plain->setGeometry(200, 60, 60, 20);
    plain->setChecked(true);
    for (CShadeIconButton* b : r) group.Add(b);
    group.Add(plain);
    r[2]->SetCheck(1);
    // Posted events are delivered before each look at the group, so that an uncheck request still
    // in the queue has arrived.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(r[2]->GetCheck());
    QTest::mouseClick(r[0], Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(r[0]->GetCheck());
    EXPECT_FALSE(r[1]->GetCheck());
    EXPECT_FALSE(r[2]->GetCheck());
    QTest::mouseClick(r[1], Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(r[0]->GetCheck());
    EXPECT_TRUE(r[1]->GetCheck());
    EXPECT_TRUE(plain->isChecked()) << "other controls ignore the request";
    // Clicking the checked radio again keeps it checked.
    QTest::mouseClick(r[1], Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(r[1]->GetCheck());
    // A group that goes first leaves its buttons standing alone.
    {
        ShadeButtonGroup brief;
        brief.Add(r[2]);
    }
    r[2]->SetCheck(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(r[2]->GetCheck());
}

TEST_F(ShadeButtons, CheckBoxReleasedOutsideKeepsItsState) {
    CShadeIconButton* b = Make(ShadeWindowStyle::AutoCheckBox);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    // The button is 40 by 24, so this point and (100, 5) below lie outside it. The release is
    // tried from both states, as a cancelled click must neither check nor uncheck.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-20, 50));
    EXPECT_FALSE(b->GetCheck());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->GetCheck());
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_TRUE(b->GetCheck());
}

TEST_F(ShadeButtons, SpaceTogglesCheckBoxAndChecksRadio) {
    CShadeIconButton* box = Make(ShadeWindowStyle::AutoCheckBox, 10);
    CShadeIconButton* radio = Make(ShadeWindowStyle::AutoRadio, 60);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->GetCheck());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->GetCheck());
    // Two presses tell a radio from a check box: a toggle would end unchecked.
    QTest::keyClick(radio, Qt::Key_Space);
    QTest::keyClick(radio, Qt::Key_Space);
    EXPECT_TRUE(radio->GetCheck());
}

TEST_F(ShadeButtons, TooltipShowsTheCheckedTextWhileChecked) {
    CShadeIconButton* b = Make(ShadeWindowStyle::AutoCheckBox);
    EXPECT_EQ(b->ShownTip(), QString());
    b->SetTipTexts(QStringLiteral("보통"), QStringLiteral("눌림"));
    EXPECT_EQ(b->toolTip(), QStringLiteral("보통"));
    b->SetCheck(1);
    EXPECT_EQ(b->toolTip(), QStringLiteral("눌림"));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(b->toolTip(), QStringLiteral("보통"));
    b->SetTipTexts(QStringLiteral("하나"));  // no checked text: the text stays while checked
    b->SetCheck(1);
    EXPECT_EQ(b->toolTip(), QStringLiteral("하나"));
    // The tip comes 300 ms after the mouse enters; fired here by hand.
    EXPECT_EQ(b->TipTimer().interval(), 300);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->TipTimer().isActive());
    b->TipTimer().stop();
    // timeout takes Qt's private signal argument, which the empty braces supply. The timer is
    // stopped first, so the tip handler runs just this once and without a wait.
    emit b->TipTimer().timeout({});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    EXPECT_FALSE(b->TipTimer().isActive());
}

TEST_F(ShadeButtons, FocusFrameIsDottedInsideTheBorderAndAbsentWithoutOne) {
    const COLORREF k = RGB(90, 160, 20);
    CShadeIconButton* b = Make(ShadeWindowStyle::Push);
    b->setText(QString());
    QCoreApplication::processEvents();
    // A widget has focus only while its window is the active one, so the host is activated before
    // setFocus().
    QApplication::setActiveWindow(host.get());
    QCoreApplication::processEvents();
    b->setFocus();
    ASSERT_TRUE(b->hasFocus());
    // Counts the pixels that differ from the face colour, which are edges and focus dots. The
    // colour is spelled out again because COLORREF keeps red in the low byte and QRgb keeps it in
    // the third; the mask drops alpha.
    const auto countForeign = [&] {
        const QImage shot = b->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += (shot.pixel(x, y) & 0xFFFFFF) != (QColor(90, 160, 20).rgb() & 0xFFFFFF);
        return n;
    };
    b->ApplyShadeStyle(0, 0, 0, 100, k);  // a plain face in k
    const QImage shot = b->grab().toImage();
    // The left strip starts one pixel below the frame's top, in highlight and shadow by turns (its
    // rows count from the bottom, where row 0 is shadow).
    EXPECT_EQ(shot.pixel(4, 5) & 0xFFFFFF, QColor(250, 240, 230).rgb() & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(4, 6) & 0xFFFFFF, QColor(10, 20, 30).rgb() & 0xFFFFFF);
    EXPECT_GT(countForeign(), 40);
    // The button still has the focus, so a count of 0 shows that edges and focus frame both go
    // with the border.
    b->m_nBorder = 0;
    b->ApplyShadeStyle(0, 0, 0, 100, k);
    EXPECT_EQ(countForeign(), 0);
}

TEST_F(ShadeButtons, BuilderRowsBecomeShadeButtonsWithTheirFace) {
    using dlg::ControlKind;
    // The four numbers are left, top, right and bottom, so the first button is 60 - 10 = 50 wide
    // and 20 high.
    const dlg::ControlRow rows[] = {
        {1, ControlKind::ShadeButton, 10, 10, 60, 30, "확인", "눌러요"},
        {2,
         ControlKind::ShadeButton,
         70,
         10,
         85,
         31,
         "]",
         "",
         dlg::kStyleNone,
         dlg::FontRole::Dialog,
         {7, 1, 1, 0}},
        {3,
         ControlKind::ShadeButton,
         90,
         10,
         113,
         30,
         "",
         "",
         dlg::kShadeCheck,
         dlg::FontRole::Dialog,
         {0, 0, 0, 0, 0, 4126}},
    };
    UiRand().Seed(5);
    const dlg::ControlSet set = dlg::BuildControls(host.get(), rows);
    // Code written for plain buttons still finds them.
    auto* ok = set.get<QPushButton>(1);
    ASSERT_NE(ok, nullptr);
    auto* shade = qobject_cast<CShadeIconButton*>(ok);
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->toolTip(), QString::fromUtf8("눌러요"));
    EXPECT_EQ(shade->Face().Width(), 50);
    // The default face is (4, 1, 1, 0) in grey 200: the same bitmap as the calls made by hand.
    auto* ratio = set.get<CShadeIconButton>(2);
    ASSERT_NE(ratio, nullptr);
    ShadeWindowStyle pushLike;
    pushLike.pushLike = true;
    // Seeded as before BuildControls, where the first row is the first to draw. The builder must
    // use the generator in the same order as the two calls below for the indexes to agree.
    UiRand().Seed(5);
    CShadeIconButton* byHand = MakeShadeButton(host.get(), QRect(0, 60, 50, 20), QString(), pushLike);
    byHand->ApplyShadeStyle(4, 1, 1, 0, RGB(200, 200, 200));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(shade->Face().Index(x, y), byHand->Face().Index(x, y)) << x << "," << y;
    EXPECT_EQ(ratio->property("quillShadeStyle").toInt(), 7);
    auto* toggle = set.get<CShadeIconButton>(3);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->Kind(), CShadeIconButton::kCheckBox);
    EXPECT_EQ(toggle->IconId(), 4126);
    // Checked the plain button's way, it shows pressed.
    ok->setText(QString());
    // The caption was cleared so that no text covers the sampled pixel. A pressed face is drawn
    // one pixel right and down, so (20, 10) is compared with (19, 9) of the bitmap.
    const QRgb before = ok->grab().toImage().pixel(20, 10);
    ok->setCheckable(true);
    ok->setChecked(true);
    const QRgb after = ok->grab().toImage().pixel(20, 10);
    EXPECT_EQ(after & 0xFFFFFF,
              shade->PressedFace().ToImage().convertToFormat(QImage::Format_RGB32).pixel(19, 9) & 0xFFFFFF);
    EXPECT_NE(before, after);
}

TEST(TransparentStatic, DrawsNoBackgroundAndRepaintsItsParentOnNewText) {
    QWidget parent;
    parent.resize(100, 40);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    auto* label = new CTransparentStatic(QStringLiteral("가"), &parent);
    label->setGeometry(10, 10, 80, 20);
    parent.show();
    // With the text gone, the centre of the label at (50, 20) must show the parent's blue.
    label->SetWindowText(QString());
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(shot.pixel(50, 20) & 0xFFFFFF, QColor(0, 0, 255).rgb() & 0xFFFFFF);
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(label->text(), QString());
}

TEST(ShadeIcons, IconRectangleFollowsTheAlignment) {
    struct Case {
        int align;
        QRect expected;
    };
    // In a 60 by 24 button with a margin of 4, left starts at x = 4, right at 60 - 20 - 4 = 36 and
    // centre at (60 - 20) / 2 = 20. Left and right sit at y = (24 - 20) / 2 = 2, centre at 0, and
    // an unknown alignment counts as centre.
    const Case cases[] = {{CShadeIconButton::kIconLeft, QRect(4, 2, 20, 20)},
                          {CShadeIconButton::kIconRight, QRect(36, 2, 20, 20)},
                          {CShadeIconButton::kIconCentre, QRect(20, 0, 20, 20)},
                          {999, QRect(20, 0, 20, 20)}};
    for (const Case& c : cases)
        EXPECT_EQ(CShadeIconButton::IconRectFor(c.align, QSize(60, 24), QSize(20, 20), 4), c.expected)
            << c.align;
    CShadeIconButton b;
    b.resize(24, 24);
    b.AssignIcons(4126, CShadeIconButton::kIconCentre, 0, 9999999);
    EXPECT_EQ(b.IconId(), 4126);
    EXPECT_EQ(b.PressedIconId(), 4126);  // a missing one is the normal icon
    // Without a normal icon nothing is left to fall back on, so the id is 0 and the rectangle
    // null.
    b.AssignIcons(9999999);
    EXPECT_EQ(b.IconId(), 0);
    EXPECT_TRUE(b.IconRect().isNull());
}

TEST(ShadeIcons, EveryIdHasItsOwnDrawing) {
    const std::span<const int> ids = IconResourceIds();
    constexpr int kPerRow = 12;
    // The row count is rounded up: 13 icons need (13 + 11) / 12 = 2 rows. The fill that follows
    // matters because a new QImage holds undefined pixels.
    QImage sheet(kPerRow * (kIconSize + 4),
                 static_cast<int>((ids.size() + kPerRow - 1) / kPerRow) * (kIconSize + 4),
                 QImage::Format_RGB32);
    sheet.fill(QColor(212, 208, 200));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int id = ids[i];
        const QImage img = LoadIconResource(id).toImage();
        {
            QPainter p(&sheet);
            p.drawImage(static_cast<int>(i % kPerRow) * (kIconSize + 4) + 2,
                        static_cast<int>(i / kPerRow) * (kIconSize + 4) + 2, img);
        }
        ASSERT_EQ(img.size(), QSize(kIconSize, kIconSize)) << id;
        // Ink is any pixel that is not fully transparent, so a drawing of the right size but blank
        // still fails.
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) ink += qAlpha(img.pixel(x, y)) > 0;
        EXPECT_GT(ink, 3) << id;
    }
    EXPECT_TRUE(LoadIconResource(1).isNull());
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts"));
    sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/icons.png"));
    // A pressed icon is a drawing of its own, not the normal one again.
    for (const auto& [normal, pressed] : {std::pair{2543, 4122}, std::pair{2564, 4126}, std::pair{2558, 2559},
                                          std::pair{3389, 4137}, std::pair{4142, 4140}})
        EXPECT_NE(LoadIconResource(normal).toImage(), LoadIconResource(pressed).toImage()) << normal;
}

TEST(HoverColorButton, FaceColourGivesComplementTextAndGreyEdges) {
    CHoverColorButton b;
    EXPECT_TRUE(b.SetFaceColor(RGB(255, 0, 0)));
    EXPECT_EQ(b.m_crText, RGB(255, 255, 0));
    EXPECT_EQ(b.m_crFace, RGB(255, 0, 0));
    EXPECT_EQ(b.m_crHover, RGB(255, 0, 0));
    EXPECT_EQ(b.m_crLight, RGB(200, 200, 200));
    EXPECT_EQ(b.m_crDark, RGB(100, 100, 100));
    EXPECT_EQ(b.m_crDisabled, RGB(100, 0, 0));
    b.SetFaceColor(RGB(10, 20, 200));
    // The text takes 255 minus each channel with red and blue exchanged: 255 - 200 = 55, 255 - 20
    // = 235, 255 - 10 = 245.
    EXPECT_EQ(b.m_crText, RGB(55, 235, 245));
    b.resize(30, 20);
    const QImage shot = b.grab().toImage();
    EXPECT_EQ(shot.pixel(15, 10) & 0xFFFFFF, QColor(10, 20, 200).rgb() & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, QColor(200, 200, 200).rgb() & 0xFFFFFF);
}

// ---- every style in every state ------------------------------------------------------------------------

TEST_F(ShadeButtons, ScreenshotOfEveryStyleInEveryState) {
    constexpr int kW = 40, kH = 24, kGap = 4;
    QImage sheet((kW + kGap) * 4, (kH + kGap) * 9, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (int style = 0; style < 9; ++style) {
        CShadeIconButton* b = Make(ShadeWindowStyle::Push);
        // Seeded after Make, which gives the button a face of its own, so each style's picture is
        // the same on every run.
        UiRand().Seed(static_cast<std::uint32_t>(style + 1));
        b->ApplyShadeStyle(style, 8, 30, 0, 0);
        b->setText(QString());
        const QImage faceOnly = b->Face().ToImage().convertToFormat(QImage::Format_RGB32);
        // 0 normal, 1 pushed, 2 hover (a move over it), 3 disabled.
        for (int state = 0; state < 4; ++state) {
            // The states depend on this order: SetPushed(false) at state 2 releases the push of
            // state 1, and the leave event after state 2 ends the hover before the button is
            // disabled.
            b->SetPushed(state == 1);
            b->setEnabled(state != 3);
            if (state == 2) {
                QMouseEvent move(QEvent::MouseMove, QPointF(20, 12), b->mapToGlobal(QPointF(20, 12)),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(b, &move);
            }
            const QImage shot = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
            {
                QPainter p(&sheet);
                p.drawImage(state * (kW + kGap), style * (kH + kGap), shot);
            }
            const QRgb inner = shot.pixel(10, 10), face = faceOnly.pixel(10, 10);
            switch (state) {
                case 0:
                case 3:  // the disabled face is the face
                    EXPECT_EQ(inner, face) << style << " " << state;
                    break;
                case 1:  // the pressed face, one pixel right and down, with a lighter palette
                    EXPECT_EQ(inner,
                              b->PressedFace().ToImage().convertToFormat(QImage::Format_RGB32).pixel(9, 9))
                        << style;
                    break;
                case 2:
                    EXPECT_TRUE(b->IsHover());
                    EXPECT_EQ(inner,
                              b->HoverFace().ToImage().convertToFormat(QImage::Format_RGB32).pixel(10, 10))
                        << style;
                    break;
            }
            if (state == 2) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(b, &leave);
            }
        }
        // Each button takes the same place in the host, so it is hidden before the next one is
        // made.
        b->hide();
    }
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts"));
    sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/shade_styles.png"));
}

}  // namespace
