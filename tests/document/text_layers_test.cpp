// Text layers (entered, re-edited, rendered line by line, rasterised) and calendar layers, with a text
// rasteriser whose letters are solid blocks of known size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/clipboard.h"
#include "platform/core/text_rasterizer.h"
#include "tests/document/doc_fixture.h"

namespace {

constexpr int kLetterW = 6;
constexpr int kLetterH = 20;

// Every character is a solid block kLetterW wide and the whole image high; the longest line sets the
// measured width, and each line adds kLetterH to the measured height.
class BlockRasterizer : public TextRasterizer {
  public:
    struct Call {
        std::u16string text;
        int width, height;
        unsigned format;
    };
    std::vector<Call> draws;
    std::vector<std::u16string> measured;

    bool DrawText(const FontSpec*, std::u16string_view text, int width, int height, unsigned format,
                  CoverageImage& out) override {
        draws.push_back({std::u16string(text), width, height, format});
        out.width = width;
        out.height = height;
        out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        const int cols = std::min<int>(width, static_cast<int>(text.size()) * kLetterW);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < cols; ++x) out.pixels[y * width + x] = 255;
        return true;
    }
    RectI MeasureText(const FontSpec*, std::u16string_view text, unsigned) override {
        measured.emplace_back(text);
        int longest = 0, current = 0, lines = 1;
        for (char16_t c : text) {
            if (c == u'\n') {
                ++lines;
                current = 0;
            } else {
                longest = std::max(longest, ++current);
            }
        }
        return RectI{0, 0, longest * kLetterW, lines * kLetterH};
    }
};

class TextLayerTest : public ::testing::Test {
  protected:
    BlockRasterizer rasterizer;
    TextRasterizer* previous = nullptr;
    void SetUp() override { previous = SetTextRasterizer(&rasterizer); }
    void TearDown() override {
        SetTextRasterizer(previous);
        CDornDoc::TextHooks() = CDornDoc::TextServices{};
    }
};

std::u16string TextOf(const LayerRecord& r) {
    std::u16string s;
    for (int i = 0; r.pText && i < r.nTextBytes; ++i) {
        const char16_t u = static_cast<char16_t>(r.pText[2 * i] | (r.pText[2 * i + 1] << 8));
        if (u == 0) break;
        s.push_back(u);
    }
    return s;
}

// The rows (from the bottom) in which column x of the layer's alpha is set.
std::vector<int> AlphaRows(const LayerRecord& r, int x) {
    std::vector<int> rows;
    for (int y = 0; y < r.nHeight; ++y)
        if (r.pTrans[y * r.nWidth + x]) rows.push_back(y);
    return rows;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// A dialog that answers OK with the given text and settings, and records what it was shown.
struct ScriptedTextDialog {
    std::u16string text;
    int size = 20;  // font height 40
    std::u16string spacing = u"1.0";
    std::u16string ratio = u"100";
    int align = 0;
    COLORREF colour = RGB(200, 10, 20);
    bool ok = true;
    std::vector<CDornDoc::TextDialogRequest> shown;
    void Install() {
        CDornDoc::TextHooks().runTextDialog = [this](CDornDoc&, CDornDoc::TextDialogRequest& r) {
            shown.push_back(r);
            r.text = text;
            r.size = size;
            r.face = u"굴림";
            r.style = u"Regular";
            r.spacingText = spacing;
            r.ratioText = ratio;
            r.align = align;
            r.colour = colour;
            return ok;
        };
    }
};

// ---- the arithmetic ------------------------------------------------------------------------------------

TEST(TextArithmetic, LinesLineHeightsAndSteps) {
    EXPECT_EQ(CDornDoc::CountTextLines(u"ab\n\ncd"), 2);
    EXPECT_EQ(CDornDoc::CountTextLines(u"ab\n"), 1);
    EXPECT_EQ(CDornDoc::CountTextLines(u"\n\n"), 0);
    EXPECT_EQ(CDornDoc::CountTextLines(u"a"), 1);
    struct Case {
        int a, height, expected;
    } heights[] = {{20, 34, 20}, {20, 40, 20}, {20, 17, 9}, {20, 24, 14}};
    for (const Case& c : heights) EXPECT_EQ(CDornDoc::TextLineHeight(c.a, c.height), c.expected) << c.height;
    EXPECT_EQ(CDornDoc::TextLineStep(0.3, 9), 4);
    EXPECT_EQ(CDornDoc::TextLineStep(1.5, 20), 30);
    EXPECT_DOUBLE_EQ(CDornDoc::ParseTextReal(u" 1.5x"), 1.5);
    EXPECT_DOUBLE_EQ(CDornDoc::ParseTextReal(u"abc"), 0.0);
    EXPECT_EQ(CDornDoc::ParseTextInt(u" 80"), 80);
    EXPECT_EQ(CDornDoc::ParseTextInt(u"x"), 0);
}

// ---- text layers ---------------------------------------------------------------------------------------

TEST_F(TextLayerTest, NewTextLayerDrawsEachLineAStepBelowTheLast) {
    DocFixture f(60, 80);
    CDornDoc& d = f.d();
    ScriptedTextDialog dialog;
    dialog.text = u"ab\n\ncd";
    dialog.Install();
    const int before = d.m_nUndoPos;
    d.EditTextLayer(5, 10, 0);

    const int t = d.m_nCurLayer;
    ASSERT_NE(t, 0);
    const LayerRecord& r = f.rec(t);
    EXPECT_EQ(r.nKind, kLayerText);
    EXPECT_EQ(r.nPrev, 0);
    // View (5, 10) is layer (5, 80 - 10 - 1); two counted lines of step 20 fit below it.
    EXPECT_EQ(r.nTextX, 5);
    EXPECT_EQ(r.nTextY, 69);
    EXPECT_EQ(r.nWidth, 60);
    EXPECT_EQ(r.nHeight, 69 + 40);
    EXPECT_EQ(TextOf(r), u"ab\n\ncd");
    EXPECT_EQ(r.nTextBytes, 12);
    EXPECT_EQ(r.nFontSize, 40);
    EXPECT_EQ(std::u16string(r.szFace), u"굴림");
    EXPECT_EQ(r.clrText, Plaxon::ColorRefToQuad(RGB(200, 10, 20)));
    EXPECT_EQ(r.nLineSpacing10, 10);
    EXPECT_EQ(r.nWidthRatio, 100);
    // "ab" from row 69 up, "cd" two steps lower (the empty line takes its step too).
    std::vector<int> rows = Range(29, 48);
    const std::vector<int> upper = Range(69, 88);
    rows.insert(rows.end(), upper.begin(), upper.end());
    EXPECT_EQ(AlphaRows(r, 5), rows);
    EXPECT_EQ(AlphaRows(r, 16), rows);
    EXPECT_TRUE(AlphaRows(r, 17).empty());
    ASSERT_EQ(rasterizer.draws.size(), 2u);
    EXPECT_EQ(rasterizer.draws[0].text, u"ab");
    EXPECT_EQ(rasterizer.draws[1].text, u"cd");
    // Text width 1.5 x the measured width, height the "A".
    EXPECT_EQ(rasterizer.draws[0].width, 18);
    EXPECT_EQ(rasterizer.draws[0].height, kLetterH);

    EXPECT_EQ(f.host.values.m_nFontSize, 40);
    EXPECT_EQ(f.host.values.m_strFontFace, u"굴림");
    EXPECT_EQ(d.m_nUndoPos, before + 1);
    EXPECT_EQ(RecordName(d, d.m_nUndoPos), "글자입력");
    EXPECT_EQ(d.m_Undo[d.m_nUndoPos].nAction, kUndoTextAdded);
    ExpectChainInvariants(d);
}

TEST_F(TextLayerTest, ReEditingRebuildsTheLayerAndRecordsTheEdit) {
    DocFixture f(60, 80);
    CDornDoc& d = f.d();
    ScriptedTextDialog dialog;
    dialog.text = u"abc";
    dialog.spacing = u"1.5";
    dialog.ratio = u"80";
    dialog.align = 1;
    dialog.Install();
    d.EditTextLayer(5, 10, 0);
    const int t = d.m_nCurLayer;
    EXPECT_EQ(f.rec(t).nLineSpacing10, 15);
    EXPECT_EQ(f.rec(t).nWidthRatio, 80);
    EXPECT_EQ(f.rec(t).nAlign, 1);

    // The frame's settings change in between; re-editing starts from the layer's own.
    f.host.values.m_nFontSize = 12;
    f.host.values.m_dLineSpacing = 2.0;
    dialog.text = u"xy";
    d.EditTextLayer(-1, 0, 1);
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[1].text, u"abc");
    EXPECT_EQ(dialog.shown[1].colour, RGB(200, 10, 20));
    EXPECT_EQ(d.m_nCurLayer, t);
    EXPECT_EQ(TextOf(f.rec(t)), u"xy");
    // The origin is the layer's own.
    EXPECT_EQ(f.rec(t).nTextX, 5);
    EXPECT_EQ(f.rec(t).nTextY, 69);
    EXPECT_EQ(RecordName(d, d.m_nUndoPos), "글자수정");
    EXPECT_EQ(d.m_Undo[d.m_nUndoPos].nAction, kUndoTextEdited);
    EXPECT_EQ(Chain(d).size(), 2u);

    // Undo brings the first text back.
    d.OnEditUndo();
    EXPECT_EQ(TextOf(f.rec(t)), u"abc");
}

TEST_F(TextLayerTest, CancelEmptyTextOrANonTextLayerRecordNothing) {
    DocFixture f(30, 30);
    CDornDoc& d = f.d();
    ScriptedTextDialog dialog;
    dialog.Install();
    const int before = d.m_nUndoPos;
    dialog.text = u"";
    d.EditTextLayer(1, 1, 0);
    dialog.text = u"a";
    dialog.ok = false;
    d.EditTextLayer(1, 1, 0);
    // Re-editing a raster layer would turn it into an empty text layer.
    dialog.ok = true;
    d.EditTextLayer(1, 1, 1);
    EXPECT_EQ(d.m_nUndoPos, before);
    EXPECT_EQ(Chain(d).size(), 1u);
    EXPECT_EQ(f.rec(0).nKind, kLayerImage);
}

TEST_F(TextLayerTest, LongTextKeepsAllItsCharactersThroughReEditing) {
    DocFixture f(30, 30);
    CDornDoc& d = f.d();
    ScriptedTextDialog dialog;
    for (int i = 0; i < 400; ++i) dialog.text.push_back(static_cast<char16_t>(u'a' + i % 26));
    dialog.Install();
    d.EditTextLayer(1, 1, 0);
    const LayerRecord& r = f.rec(d.m_nCurLayer);
    EXPECT_EQ(r.nTextBytes, 700);
    EXPECT_EQ(TextOf(r).size(), 400u);
    d.EditTextLayer(-1, 0, 1);
    EXPECT_EQ(dialog.shown.back().text.size(), 400u);

    // More than the dialog's 699 characters are cut, never written past the buffer.
    dialog.text.assign(900, u'z');
    d.EditTextLayer(-1, 0, 1);
    EXPECT_EQ(f.rec(d.m_nCurLayer).nTextBytes, 700);
    EXPECT_EQ(TextOf(f.rec(d.m_nCurLayer)).size(), 699u);
}

TEST_F(TextLayerTest, RasterisingKeepsShapeColourAndPlaceWithoutHistory) {
    DocFixture f(40, 40);
    CDornDoc& d = f.d();
    ScriptedTextDialog dialog;
    dialog.text = u"ab";
    dialog.Install();
    d.EditTextLayer(2, 2, 0);
    const int t = d.m_nCurLayer;
    const LayerRecord before = f.rec(t);
    const std::vector<std::uint8_t> alpha = Bytes(before.pTrans, before.nPlaneSize);
    f.host.values.m_nCurTool = 1382;
    const int history = d.m_nUndoPos;

    d.OnRasterizeLayer();
    const LayerRecord& r = f.rec(t);
    EXPECT_EQ(r.nKind, kLayerRaster);
    EXPECT_EQ(r.nTextBytes, 0);
    EXPECT_EQ(r.pText, nullptr);
    EXPECT_EQ(r.nWidth, before.nWidth);
    EXPECT_EQ(r.nHeight, before.nHeight);
    EXPECT_EQ(r.x, before.x);
    EXPECT_EQ(r.y, before.y);
    EXPECT_EQ(r.nRowSize, static_cast<int>(DibRowBytes(24, r.nWidth)));
    EXPECT_EQ(Bytes(r.pTrans, r.nPlaneSize), alpha);
    for (int i : {0, r.nWidth * r.nHeight - 1}) {
        const std::uint8_t* px = r.pBits + (i / r.nWidth) * r.nRowSize + 3 * (i % r.nWidth);
        EXPECT_EQ(px[0], 20);
        EXPECT_EQ(px[1], 10);
        EXPECT_EQ(px[2], 200);
    }
    EXPECT_EQ(d.m_nUndoPos, history);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);

    // Any other layer is left alone.
    const std::vector<std::uint8_t> bits = Bytes(r.pBits, r.nBitsSize);
    d.RasterizeLayer(-1);
    EXPECT_EQ(Bytes(f.rec(t).pBits, f.rec(t).nBitsSize), bits);
}

TEST_F(TextLayerTest, DuplicatedTextLayerReEditsLikeItsOriginalAndRefusesMerging) {
    MemoryClipboard clipboard;
    Clipboard* old = SetClipboard(&clipboard);
    DocFixture f(40, 40);
    CDornDoc& d = f.d();
    ScriptedTextDialog dialog;
    dialog.text = u"글자";
    dialog.Install();
    d.EditTextLayer(2, 2, 0);
    const int original = d.m_nCurLayer;
    d.OnDuplicateLayer();
    const int copy = d.m_nCurLayer;
    ASSERT_NE(copy, original);
    EXPECT_EQ(Bytes(f.rec(copy).pTrans, f.rec(copy).nPlaneSize),
              Bytes(f.rec(original).pTrans, f.rec(original).nPlaneSize));
    d.EditTextLayer(-1, 0, 1);
    EXPECT_EQ(dialog.shown.back().text, u"글자");
    EXPECT_EQ(f.host.values.m_strFontFace, u"굴림");
    SetClipboard(old);

    d.OnMergeDown();
    d.OnMergeUp();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0],
              "두 레이어 중 적어도 하나가 글자레이어입니다.\r\n레스터 변환 후에 병합하십시요.");
}

// ---- calendars -----------------------------------------------------------------------------------------

// Records where each string of the calendar went.
TEST_F(TextLayerTest, CalendarPlacesTitleWeekdaysAndDays) {
    DocFixture f(400, 400);
    CDornDoc& d = f.d();
    const int t = 20;  // pitch 25
    // A month whose 1st is a Saturday.
    d.BuildCalendarLayer(2026, 8, 6, 31, 0, 200, 200, nullptr, u"1234567890", 0, RGB(0, 0, 255), t);
    const LayerRecord& r = f.rec(d.m_nCurLayer);
    EXPECT_EQ(r.nKind, kLayerRaster);
    EXPECT_EQ(NameOf(r), u" [달력] 8월");
    EXPECT_EQ(r.nWidth, 400);
    EXPECT_EQ(r.nHeight, 400);
    ASSERT_EQ(rasterizer.draws.size(), 1u + 7u + 31u);
    EXPECT_EQ(rasterizer.draws[0].text, u"2026년 8월");
    EXPECT_EQ(rasterizer.draws[1].text, u"일");
    EXPECT_EQ(rasterizer.draws[7].text, u"토");
    EXPECT_EQ(rasterizer.draws[8].text, u"1");
    // Text boxes of the measured month text.
    EXPECT_EQ(rasterizer.draws[8].width, 60);
    EXPECT_EQ(rasterizer.draws[8].height, 20);

    // Where the strings landed: "1" in the Saturday column shifted by p / 4, "2" at the start of the
    // next row, "10" unshifted; rows run downwards from the title.
    auto covered = [&](int x, int y) { return r.pTrans[y * r.nWidth + x] != 0; };
    EXPECT_TRUE(covered(200, 200));                // title
    EXPECT_TRUE(covered(200 + 6 * 25, 175));       // "토"
    EXPECT_FALSE(covered(200 + 6 * 25 + 5, 150));  // the 1 starts a quarter pitch in
    EXPECT_TRUE(covered(200 + 6 * 25 + 6, 150));   // "1"
    EXPECT_TRUE(covered(200 + 6, 125));            // "2" on the next row
    EXPECT_FALSE(covered(200 + 5, 125));
    EXPECT_TRUE(covered(200 + 1 * 25, 100));  // "10" (Monday of the third row), not shifted
    EXPECT_FALSE(covered(200 + 1 * 25 - 1, 100));
    EXPECT_EQ(r.clrText, Plaxon::ColorRefToQuad(RGB(0, 0, 255)));
}

TEST_F(TextLayerTest, CalendarOnALowCanvasIsNotCutOff) {
    DocFixture f(300, 200);
    CDornDoc& d = f.d();
    // The 1st on a Thursday: the days take five rows, the lowest at 100 - 6 x 25 = -50, so the layer
    // grows by 50 rows below (and above, to stay centred) and every row moves up by 50.
    const std::u16string monthText(40, u'x');  // measured 240 wide
    d.BuildCalendarLayer(2026, 1, 4, 31, 0, 150, 100, nullptr, monthText, 0, RGB(0, 0, 0), 20);
    ASSERT_EQ(rasterizer.draws.size(), 39u);
    const LayerRecord& r = f.rec(d.m_nCurLayer);
    EXPECT_EQ(r.nHeight, 200 + 2 * 50);
    EXPECT_EQ(r.y, -50);
    EXPECT_EQ(r.nWidth, 150 + 240);
    // Day 31 on the Saturday of the lowest row, the title where it was asked for (both moved up by 50).
    EXPECT_NE(r.pTrans[(-50 + 50) * r.nWidth + 150 + 6 * 25], 0);
    EXPECT_NE(r.pTrans[(100 + 50) * r.nWidth + 150], 0);
    EXPECT_EQ(r.pTrans[(100 + 49) * r.nWidth + 150], 0);
}

TEST_F(TextLayerTest, CalendarCommandRecordsOnlyWhenBuilt) {
    DocFixture f(300, 300);
    CDornDoc& d = f.d();
    f.host.toolBarRect = RectI{0, 20, 800, 60};
    const int before = d.m_nUndoPos;
    int toolDuringDialog = 0;
    CDornDoc::TextHooks().runCalendarDialog = [&](CDornDoc& doc) {
        toolDuringDialog = doc.Frame().m_nCurTool;
        return false;
    };
    d.OnInsertCalendar();
    EXPECT_EQ(toolDuringDialog, 3379);
    EXPECT_EQ(f.host.values.m_nPopupY, 60 - 20 + 6);
    EXPECT_EQ(d.m_nUndoPos, before);

    CDornDoc::TextHooks().runCalendarDialog = [](CDornDoc& doc) {
        doc.BuildCalendarLayer(2026, 3, 0, 31, doc.m_nCurLayer, 150, 150, nullptr, u"x", 0, RGB(0, 0, 0), 12);
        return true;
    };
    d.OnInsertCalendar();
    EXPECT_EQ(RecordName(d, d.m_nUndoPos), "[달력]");
    EXPECT_EQ(d.m_Undo[d.m_nUndoPos].nAction, kUndoLayerAdded);
    EXPECT_EQ(NameOf(f.rec(d.m_nCurLayer)), u" [달력] 3월");
    EXPECT_EQ(Chain(d).size(), 2u);
    d.OnEditUndo();
    EXPECT_EQ(Chain(d).size(), 1u);

    f.host.refuseTools = true;
    d.OnInsertCalendar();
    EXPECT_EQ(Chain(d).size(), 1u);
}

}  // namespace
