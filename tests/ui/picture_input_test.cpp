// Pictures made without a file: focus stacking over open documents, window capture (the picker's
// filter, the clipping, a grab of a program window) and scanned pages through the main frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QWidget>
#include <cstring>
#include <vector>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "platform/qt/window_list.h"
#include "res/command_ids.h"
#include "shell/dlg_pick_window.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// Checks that pictures can be built from open documents and from windows on screen. The fixture
// starts the program, opens blank 24-bit documents and copies out their buffers, while Paint and
// Block write and read slot 0 on an 8 x 8 grid of cells. Focus stacking tests paint the sources
// first, send the compose command, then compare the newest document with them. The window filter
// and the clipping are called directly on made-up records and rectangles. Capture tests go through
// the frame's command, so the modal answer has to be set up before it is sent.
class PictureInput : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    // Goes straight to the document template, so the size must be in the frame's values before the
    // call. The depth stays at 24 bits because Paint and the capture check step through pixels
    // three bytes at a time. Callers test the result for null before they paint.
    CDornDoc* NewDoc(int w, int h) {
        Frame().m_values.m_nNewWidth = w;
        Frame().m_values.m_nNewHeight = h;
        Frame().m_values.m_nNewBpp = 24;
        return app->DocTemplate()->OpenNewDocument();
    }
    std::vector<CDornDoc*> Docs() { return app->DocTemplate()->Documents(); }
    // Returns a copy rather than a pointer, so bytes taken before a command can still be compared
    // after the command has run. The copy spans nBitsSize, so row padding, if there is any, takes
    // part in the comparison too.
    static std::vector<std::uint8_t> Bits(const CDornDoc* d, int slot = 0) {
        const LayerRecord& r = d->m_Layers.rec[slot];
        return std::vector<std::uint8_t>(r.pBits, r.pBits + r.nBitsSize);
    }
    // Same idea for the plane at pTrans, which has its own size, nPlaneSize, and holds one byte
    // per pixel instead of three.
    static std::vector<std::uint8_t> Trans(const CDornDoc* d, int slot = 0) {
        const LayerRecord& r = d->m_Layers.rec[slot];
        return std::vector<std::uint8_t>(r.pTrans, r.pTrans + r.nPlaneSize);
    }
};

// Fills slot 0: a one-pixel checkerboard (sharp) in the cells `sharp` picks, flat grey elsewhere.
template <class Sharp>
void Paint(CDornDoc* d, Sharp sharp, std::uint8_t grey = 128) {
    LayerRecord& r = d->m_Layers.rec[0];
    // A cell is an eighth of each side: 8 x 8 pixels in a 64 x 64 document, 16 x 8 in a 128 x 64
    // one. Both sides must be at least 8, or the divisions below would divide by zero.
    const int cw = r.nWidth / 8, ch = r.nHeight / 8;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            // The predicate takes row first, then column. Pixel (x 20, y 50) of a 64 x 64 picture
            // asks for row 6, column 2.
            const bool s = sharp(y / ch, x / cw);
            // Neighbours in a sharp cell differ by the full 255, in a flat cell by nothing, so a
            // sharpness score has no close calls between the two.
            const std::uint8_t v = s ? ((x + y) % 2 ? 255 : 0) : grey;
            std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
            p[0] = p[1] = p[2] = v;
        }
}

// The block of cell (row, col) of slot 0, row by row.
std::vector<std::uint8_t> Block(const CDornDoc* d, int row, int col) {
    const LayerRecord& r = d->m_Layers.rec[0];
    // The cell width is counted in bytes here. A row of 64 pixels takes 192 bytes, already a
    // multiple of four and so without padding, which makes b 24 bytes or 8 pixels. A width that
    // leaves padding would put the cell edges off the pixel edges.
    const int h = r.nHeight / 8, b = r.nRowSize / 8;
    std::vector<std::uint8_t> out;
    for (int y = row * h; y < (row + 1) * h; ++y) {
        const std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + col * b;
        out.insert(out.end(), p, p + b);
    }
    return out;
}

}  // namespace

// ---- focus stacking ---------------------------------------------------------------------------------

TEST_F(PictureInput, FocusStackingOfOneDocumentTakesEveryCellFromIt) {
    CDornDoc* a = NewDoc(64, 64);
    ASSERT_NE(a, nullptr);
    // Sharp and flat cells are mixed, so the test also covers flat cells: with no rival document
    // they must still come from the only source.
    Paint(a, [](int r, int c) { return (r + c) % 3 == 0; });
    ASSERT_TRUE(Frame().SendCommand(ID_MULTIFOCUS_COMPOSE));
    // One source plus the composed picture. The new document is the last in the list, which is why
    // the tests read it with back().
    ASSERT_EQ(Docs().size(), 2u);
    CDornDoc* made = Docs().back();
    EXPECT_EQ(made->m_Layers.nWidth, 64);
    EXPECT_EQ(Bits(made), Bits(a));
}

TEST_F(PictureInput, FocusStackingTiesGoToTheDocumentVisitedFirst) {
    // Two flat pictures score alike everywhere; their greys tell which one gave the blocks.
    CDornDoc* a = NewDoc(64, 64);
    // The order of creation matters here: a is opened first, so a tie has to keep its blocks and
    // the result must be the grey of 100, not 200.
    CDornDoc* b = NewDoc(64, 64);
    ASSERT_TRUE(a && b);
    Paint(
        a, [](int, int) { return false; }, 100);
    Paint(
        b, [](int, int) { return false; }, 200);
    ASSERT_TRUE(Frame().SendCommand(ID_MULTIFOCUS_COMPOSE));
    EXPECT_EQ(Bits(Docs().back()), Bits(a));
}

TEST_F(PictureInput, FocusStackingPicksTheSharperDocumentPerCell) {
    CDornDoc* a = NewDoc(64, 64);
    CDornDoc* b = NewDoc(64, 64);
    ASSERT_TRUE(a && b);
    // A 2 x 2 pattern of quarters: a is sharp top-left and bottom-right, b in the other two.
    auto inA = [](int r, int c) { return (r < 4) == (c < 4); };
    Paint(a, inA);
    // The exact complement of a's pattern, so each cell is sharp in one document and flat in the
    // other and no tie can hide a wrong choice. Cell (0, 5) gives true == false, so it is b's;
    // cell (6, 6) gives false == false, so it is a's.
    Paint(b, [&](int r, int c) { return !inA(r, c); });
    ASSERT_TRUE(Frame().SendCommand(ID_MULTIFOCUS_COMPOSE));
    CDornDoc* made = Docs().back();
    // Comparing cell by cell lets a failure name the row and column that came from the wrong
    // source.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(Block(made, r, c), Block(inA(r, c) ? a : b, r, c)) << r << "," << c;
}

TEST_F(PictureInput, FocusStackingTakesNoBlockFromADocumentOfAnotherSize) {
    // Opened first and sharp in each cell, so it would win everywhere if its size were not looked
    // at. The result must instead have the width of a, the document opened last, and hold only its
    // flat grey of 90.
    CDornDoc* big = NewDoc(128, 64);
    CDornDoc* a = NewDoc(64, 64);
    ASSERT_TRUE(big && a);
    Paint(big, [](int, int) { return true; });
    Paint(
        a, [](int, int) { return false; }, 90);
    ASSERT_TRUE(Frame().SendCommand(ID_MULTIFOCUS_COMPOSE));
    CDornDoc* made = Docs().back();
    EXPECT_EQ(made->m_Layers.nWidth, 64);
    EXPECT_EQ(Bits(made), Bits(a));
}

TEST_F(PictureInput, FocusStackingLeavesEverySourceLayerByteForByte) {
    CDornDoc* a = NewDoc(64, 64);
    CDornDoc* b = NewDoc(64, 64);
    ASSERT_TRUE(a && b);
    Paint(a, [](int r, int) { return r < 4; });
    Paint(b, [](int r, int) { return r >= 4; });
    // b works on a second layer, and its committed snapshot holds an older slot 0.
    b->StoreCommittedSnapshot(0);
    // Repainting after the snapshot makes the two differ: column 0 of rows 0 to 3 is now sharp in
    // the live slot but flat in the snapshot. If composing put the snapshot back into slot 0, the
    // comparison with b0 would fail.
    Paint(b, [](int r, int c) { return r >= 4 || c == 0; });
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_ADD));
    ASSERT_GE(b->m_nCurLayer, 1);
    // Remembered now because the checks after the command must look at this very slot, whatever
    // layer is current by then.
    const int layerB = b->m_nCurLayer;
    const int tool = Frame().m_values.m_nCurTool;
    // Copies taken before the command, covering both the pixels and the pTrans plane of b's two
    // layers.
    const auto a0 = Bits(a), b0 = Bits(b), t0 = Trans(b), b1 = Bits(b, layerB), t1 = Trans(b, layerB);
    ASSERT_TRUE(Frame().SendCommand(ID_MULTIFOCUS_COMPOSE));
    EXPECT_EQ(Bits(a), a0);
    EXPECT_EQ(Bits(b), b0);
    EXPECT_EQ(Trans(b), t0);
    EXPECT_EQ(Bits(b, layerB), b1);
    EXPECT_EQ(Trans(b, layerB), t1);
    EXPECT_EQ(Frame().m_values.m_nCurTool, tool);
}

TEST_F(PictureInput, FocusStackingSkipsADocumentWhoseSlotZeroIsFree) {
    CDornDoc* a = NewDoc(64, 64);
    ASSERT_NE(a, nullptr);
    Paint(a, [](int, int) { return true; });
    CDornDoc* b = NewDoc(64, 64);
    ASSERT_NE(b, nullptr);
    // b's picture moves to a second layer and its first slot is deleted.
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_ADD));
    // Must be read before SelectLayer(0), which changes the current layer. The delete command then
    // acts on slot 0.
    const int upper = b->m_nCurLayer;
    b->SelectLayer(0);
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_DELETE));
    // Makes sure the setup worked: with slot 0 still in the chain, the rest would not test a free
    // slot.
    ASSERT_FALSE(b->IsLayerInChain(0));
    const auto upperBits = Bits(b, upper);
    ASSERT_TRUE(Frame().SendCommand(ID_MULTIFOCUS_COMPOSE));
    EXPECT_EQ(Bits(b, upper), upperBits);
    EXPECT_EQ(Bits(Docs().back()), Bits(a));
}

// ---- window capture ---------------------------------------------------------------------------------

TEST(WindowPicker, FilterKeepsVisibleTitledWindowsOfSomeSizeUpTo254) {
    auto rec = [](const char* title, bool visible, bool minimised, int w, int h) {
        WindowRecord r;
        r.title = QString::fromUtf8(title);
        r.visible = visible;
        r.minimised = minimised;
        r.clientWidth = w;
        r.clientHeight = h;
        return r;
    };
    // Each rejected record breaks one condition only, so a missing check shows up as one extra
    // window. A client side of 4 is too small and 5 is enough. The two kept records stand first
    // and last, which also shows that their order survives.
    const std::vector<WindowRecord> some = {
        rec("a", true, false, 100, 100),
        rec("hidden", false, false, 100, 100),
        rec("minimised", true, true, 100, 100),
        rec("narrow", true, false, 4, 100),
        rec("low", true, false, 100, 4),
        rec("", true, false, 100, 100),
        rec("b", true, false, 5, 5),
    };
    const auto kept = FilterPickableWindows(some);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].title, QStringLiteral("a"));
    EXPECT_EQ(kept[1].title, QStringLiteral("b"));

    std::vector<WindowRecord> many(300, rec("w", true, false, 10, 10));
    // Ids run from 1 to 300, so a last id of 254 proves that the first 254 were kept and not some
    // other selection.
    for (std::size_t i = 0; i < many.size(); ++i) many[i].id = i + 1;
    const auto capped = FilterPickableWindows(many);
    ASSERT_EQ(capped.size(), 254u);
    EXPECT_EQ(capped.back().id, 254u);
    CDlg_PickWindow dlg(capped, nullptr);
    // The 254 windows plus the "Desktop" row in front of them, which is also the row selected at
    // the start.
    ASSERT_EQ(dlg.List()->count(), 255);
    EXPECT_EQ(dlg.List()->item(0)->text(), QStringLiteral("Desktop"));
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    // Long titles show their first 100 characters.
    std::vector<WindowRecord> longTitle(1, rec("", true, false, 10, 10));
    longTitle[0].title = QString(150, QLatin1Char('t'));
    CDlg_PickWindow shown(longTitle, nullptr);
    EXPECT_EQ(shown.List()->item(1)->text().size(), 100);
}

TEST(WindowCapture, ClippingToTheScreen) {
    // The window is given in screen coordinates, while srcX and srcY count from the window's own
    // corner. When some is false the numbers are not compared.
    struct Case {
        QRect window;
        bool some;
        int srcX, srcY, w, h;
    };
    const QSize screen(800, 600);
    // In the fourth case the window starts at (-30, -40): 30 columns and 40 rows are cut, leaving
    // 100 - 30 = 70 by 50 - 40 = 10. In the fifth, 800 - 750 = 50 columns and 600 - 580 = 20 rows
    // remain. A window starting at row 600 lies just past the last row, 599, and yields nothing.
    const Case cases[] = {
        {{10, 20, 100, 50}, true, 0, 0, 100, 50},     // inside
        {{-30, 20, 100, 50}, true, 30, 0, 70, 50},    // off the left: an offset into the window
        {{10, -5, 100, 50}, true, 0, 5, 100, 45},     // off the top
        {{-30, -40, 100, 50}, true, 30, 40, 70, 10},  // both
        {{750, 580, 100, 50}, true, 0, 0, 50, 20},    // right and bottom cut
        {{-200, 0, 100, 50}, false, 0, 0, 0, 0},      // wholly left
        {{900, 0, 100, 50}, false, 0, 0, 0, 0},       // wholly right
        {{0, 600, 100, 50}, false, 0, 0, 0, 0},       // wholly below
        {{0, 0, 800, 600}, true, 0, 0, 800, 600},     // the screen itself
    };
    for (const Case& c : cases) {
        const auto a = ClipCaptureRect(c.window, screen);
        // Has to come before the fields are read, since an empty optional must not be
        // dereferenced.
        ASSERT_EQ(a.has_value(), c.some) << c.window.x() << "," << c.window.y();
        if (!a) continue;
        EXPECT_EQ(a->srcX, c.srcX);
        EXPECT_EQ(a->srcY, c.srcY);
        EXPECT_EQ(a->width, c.w);
        EXPECT_EQ(a->height, c.h);
    }
}

TEST_F(PictureInput, CaptureCopiesAProgramWindowIntoANewDocument) {
    QWidget target;
    target.setWindowTitle(QStringLiteral("capture target"));
    // A single known colour with a different value per channel makes a swapped channel order or a
    // stray pixel visible.
    QPalette pal = target.palette();
    pal.setColor(QPalette::Window, QColor(10, 120, 230));
    target.setPalette(pal);
    target.setAutoFillBackground(true);
    target.setGeometry(40, 30, 60, 40);
    target.show();
    // The window has to be shown and painted before the grab, or its pixels would not yet hold the
    // colour.
    QCoreApplication::processEvents();
    target.repaint();
    const int counter = Frame().m_values.m_nImageCounter;
    // Runs while the picker is open and stands in for the user. Without a choice the selection
    // would stay on "Desktop". A failed ASSERT leaves only this lambda, not the test.
    ui.onModal = [](QDialog& d) {
        auto& pick = dynamic_cast<CDlg_PickWindow&>(d);
        const auto found = pick.List()->findItems(QStringLiteral("capture target"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        pick.List()->setCurrentItem(found.front());
    };
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_CAPTURE));
    ASSERT_FALSE(ui.dialogs.empty()) << ui.dialogs.size();
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_PickWindow"));
    // Grabs the same area directly, so a platform that cannot grab the window is told apart from a
    // command that copies it wrongly.
    EXPECT_FALSE(GrabWindowArea(target.winId(), CaptureArea{0, 0, 60, 40}).isNull());
    ASSERT_EQ(Docs().size(), 1u);
    CDornDoc* doc = Docs().back();
    EXPECT_EQ(Frame().m_values.m_nImageCounter, counter + 1);
    const LayerRecord& r = doc->m_Layers.rec[0];
    ASSERT_EQ(r.nWidth, 60);
    ASSERT_EQ(r.nHeight, 40);
    EXPECT_TRUE(r.bVisible);
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
            // Bytes are stored blue, green, red, so the colour (10, 120, 230) reads back as 230,
            // 120, 10.
            ASSERT_EQ(p[0], 230) << x << "," << y;
            ASSERT_EQ(p[1], 120);
            ASSERT_EQ(p[2], 10);
            ASSERT_EQ(r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x], 255);
        }
}

TEST_F(PictureInput, CaptureCancelledMakesNothing) {
    // Set before the command, which still reports true: it was handled, even though the user
    // backed out and no document came of it.
    ui.modalResult = QDialog::Rejected;
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_CAPTURE));
    EXPECT_TRUE(Docs().empty());
}
