// The layers-and-history panel: its rules as plain functions, and the panel on a started program with
// a real document (rows, selection, visibility, blend and transparency, reordering, thumbnails and the
// history list).
#include "panels/layer_history_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>

#include "document/dorndoc.h"
#include "res/command_ids.h"
#include "res/icons.h"
#include "shell/doc_template.h"
#include "shell/shade_button.h"
#include "tests/ui/app_fixture.h"

namespace {

using Panel = CLayerHistoryPanel;

// ---- rules -------------------------------------------------------------------------------------------

TEST(LayerPanelRules, VisibleRowsFollowTheHeight) {
    const struct {
        int cy, rows;
    } cases[] = {{0, 0},   {46, 0},  {47, 0},  {48, 1},  {111, 1},  {112, 1},
                 {176, 1}, {177, 2}, {280, 3}, {400, 5}, {762, 11}, {5000, 11}};
    for (const auto& c : cases) EXPECT_EQ(Panel::VisibleRowsForHeight(c.cy), c.rows) << c.cy;
}

TEST(LayerPanelRules, ThumbnailKeepsTheShapeInsideTheBox) {
    const struct {
        int w, h;
        Panel::ThumbGeometry g;
    } cases[] = {
        {1000, 100, {58, 18, 1, 21}},
        {500, 500, {58, 58, 1, 1}},
        {100, 1000, {18, 58, 21, 1}},
        {640, 480, {58, 45, 1, 7}},
        {10000, 1, {58, 18, 1, 21}},
        // An empty side would divide by zero: the smallest ratio both ways.
        {0, 50, {18, 18, 21, 21}},
        {50, 0, {18, 18, 21, 21}},
    };
    for (const auto& c : cases) {
        const Panel::ThumbGeometry g = Panel::ThumbnailGeometry(c.w, c.h);
        EXPECT_EQ(g.w, c.g.w) << c.w << "x" << c.h;
        EXPECT_EQ(g.h, c.g.h) << c.w << "x" << c.h;
        EXPECT_EQ(g.x, c.g.x) << c.w << "x" << c.h;
        EXPECT_EQ(g.y, c.g.y) << c.w << "x" << c.h;
    }
}

TEST(LayerPanelRules, HistoryLinesAndIcons) {
    EXPECT_EQ(Panel::FormatHistoryLine(0, 0, u"Opening...."),
              QString::fromUtf8("  0             (처음영상)"));
    EXPECT_EQ(Panel::FormatHistoryLine(3, 256, u"붓그리기"),
              QString::fromUtf8("  3 256 칼라          붓그리기"));
    // Widths count UTF-16 units, so a long Hangul name is not cut.
    EXPECT_EQ(Panel::FormatHistoryLine(12, 0, u"레이어 위치 이동"),
              QString::fromUtf8(" 12          레이어 위치 이동"));

    const struct {
        const char16_t* name;
        int icon;
    } icons[] = {{u"Opening....", 19},
                 {u"자르기", 21},
                 {u"레이어삭제", 3},
                 {u"레이어추가", 4},
                 {u"레이어 위치 이동", 0},
                 {u"선택영역 위치이동", 22},
                 {u"전체영상 위치이동", 22},
                 {u"붓그리기", 13},
                 {u"90 우회전", 23},
                 {u"자유회전", 23},
                 {u"자동레벨", 24},
                 {u"수평제비회전", 24},
                 {u"", 24},
                 {u"opening....", 24}};
    for (const auto& c : icons) EXPECT_EQ(Panel::HistoryIconIndex(c.name), c.icon);
}

TEST(LayerPanelRules, BlendNamesMapToTheirModes) {
    const int expected[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::size_t i = 0; i < Panel::BlendNames().size(); ++i)
        EXPECT_EQ(Panel::BlendValueForName(QString::fromUtf8(Panel::BlendNames()[i])), expected[i]);
    EXPECT_EQ(Panel::BlendValueForName(QStringLiteral("nothing")), 0);
}

// A chain of `order` (bottom first) in a fresh table.
std::unique_ptr<LayerTable> Chain(const std::vector<int>& order, std::int32_t& head) {
    auto t = std::make_unique<LayerTable>();
    for (std::size_t i = 0; i < order.size(); ++i) {
        LayerRecord& r = t->rec[order[i]];
        r.bUsed = 1;
        r.nPrev = static_cast<std::int16_t>(i == 0 ? -1 : order[i - 1]);
        r.nNext = static_cast<std::int16_t>(i + 1 == order.size() ? -1 : order[i + 1]);
    }
    head = order.empty() ? -1 : order.front();
    return t;
}

// Walks the chain up from the head and back down from the top; both must agree.
std::vector<int> Walk(const LayerTable& t, int head) {
    std::vector<int> up;
    for (int i = head, n = 0; i >= 0 && n < kMaxLayers; i = t.rec[i].nNext, ++n) up.push_back(i);
    std::vector<int> down;
    for (int i = up.empty() ? -1 : up.back(), n = 0; i >= 0 && n < kMaxLayers; i = t.rec[i].nPrev, ++n)
        down.insert(down.begin(), i);
    EXPECT_EQ(up, down) << "links disagree";
    return up;
}

TEST(LayerPanelRules, SwappingExchangesTwoPlacesOfTheChain) {
    const struct {
        std::vector<int> order;
        int c, l;
        std::vector<int> after;
    } cases[] = {
        {{0, 1, 2, 3}, 2, 1, {0, 2, 1, 3}},  // L directly below C
        {{0, 1, 2, 3}, 1, 2, {0, 2, 1, 3}},  // L directly above C
        {{0, 1, 2, 3}, 1, 3, {0, 3, 2, 1}},  // apart
        {{0, 1, 2, 3}, 3, 0, {3, 1, 2, 0}},  // the bottom layer, apart
        {{0, 1, 2, 3}, 1, 0, {1, 0, 2, 3}},  // the bottom layer directly below
        {{0, 1, 2, 3}, 0, 1, {1, 0, 2, 3}},  // the current layer is the bottom one
        {{5, 9}, 9, 5, {9, 5}},              // a chain of two
        {{4, 7, 2}, 2, 4, {2, 7, 4}},
    };
    for (const auto& c : cases) {
        std::int32_t head = -1;
        auto t = Chain(c.order, head);
        std::int32_t top = head;
        const bool bottomMoves = c.c == head || c.l == head;
        Panel::SwapChainLayers(*t, head, top, c.c, c.l);
        EXPECT_EQ(Walk(*t, head), c.after) << c.c << "<->" << c.l;
        EXPECT_EQ(head, c.after.front());
        if (bottomMoves) {
            EXPECT_EQ(top, c.after.front()) << "the panel's first layer follows the head";
        }
    }
    // Nothing for the same layer or indices outside the table.
    std::int32_t head = -1;
    auto t = Chain({0, 1}, head);
    std::int32_t top = 1;
    Panel::SwapChainLayers(*t, head, top, 1, 1);
    Panel::SwapChainLayers(*t, head, top, 1, 40);
    Panel::SwapChainLayers(*t, head, top, -1, 0);
    EXPECT_EQ(Walk(*t, head), (std::vector<int>{0, 1}));
    EXPECT_EQ(top, 1);
}

// ---- the panel on a running program ------------------------------------------------------------------

class LayerPanel : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        panel = qobject_cast<Panel*>(Frame().m_pLayerPanel.data());
        ASSERT_NE(panel, nullptr);
    }
    CDornDoc* NewPicture() {
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        if (docs.empty()) return nullptr;
        CDornDoc* d = docs.back();
        panel->resize(260, 400);  // five rows
        panel->SyncNow();
        return d;
    }
    // The layers the rows show, first row first.
    std::vector<int> RowLayers() {
        panel->SyncNow();
        std::vector<int> out;
        for (int k = 0; k < Panel::kRows; ++k)
            if (panel->RowAt(k).layer != -1 && panel->RowAt(k).frame->isVisible())
                out.push_back(panel->RowAt(k).layer);
        return out;
    }
    std::vector<int> ChainOf(const CDornDoc& d) {
        std::vector<int> out;
        for (int i = d.m_nHeadLayer, n = 0; i >= 0 && n < kMaxLayers; i = d.m_Layers.rec[i].nNext, ++n)
            out.push_back(i);
        return out;
    }
    // The mouse as the platform delivers it: to the control under the point (the name line, the row
    // frame), which passes it on to the panel; the release goes where the press went.
    void Press(QPoint p) {
        QWidget* under = panel->childAt(p);
        pressed = under ? under : panel;
        QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->mapFrom(panel, p));
    }
    void Release(QPoint p) { QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFrom(panel, p)); }
    void Click(QPoint p) {
        Press(p);
        Release(p);
    }
    static QPoint NamePoint(int k) { return QPoint(160, Panel::kRowTop + Panel::kRowPitch * k + 17); }
    QWidget* pressed = nullptr;
    static QPoint RowPoint(int k) { return QPoint(160, Panel::kRowTop + Panel::kRowPitch * k + 30); }

    Panel* panel = nullptr;
};

TEST_F(LayerPanel, MadeHiddenAtStartAndToggledByItsCommand) {
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(260, 280));
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("레이어.작업내역"));
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    // Opening a picture brings the panel up.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->SizeLabel()->text(), QStringLiteral("(640 x 480)"));
    EXPECT_EQ(panel->BitsLabel()->text(), QString::fromUtf8("24 비트"));
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_LAYER_PANEL));
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_LAYER_PANEL));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(qobject_cast<Panel*>(Frame().m_pLayerPanel.data()), panel)
        << "one panel for the program's life";

    // The size toggle: down to the frame's bottom, then back to 320.
    const int top = panel->geometry().top();
    panel->OnSizeToggle();
    EXPECT_EQ(panel->SizeToggle()->text(), QString::fromUtf8("줄인창"));
    EXPECT_EQ(panel->height(), std::max(1, Frame().geometry().bottom() - top));
    panel->OnSizeToggle();
    EXPECT_EQ(panel->SizeToggle()->text(), QString::fromUtf8("늘린창"));
    EXPECT_EQ(panel->height(), 320);
    EXPECT_EQ(panel->geometry().top(), top);

    // Enter in the transparency edit stays there; elsewhere it puts the panel away.
    panel->OpacityEdit()->setFocus();
    QTest::keyClick(panel->OpacityEdit(), Qt::Key_Return);
    EXPECT_TRUE(panel->isVisible());
    panel->Tabs()->setFocus();
    QTest::keyClick(panel->Tabs(), Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LayerPanel, RowsFollowTheChainAfterAddDeleteAndReorder) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(RowLayers(), ChainOf(*d));
    EXPECT_EQ(RowLayers().size(), 1u);
    panel->OnAddLayer();
    panel->OnAddLayer();
    panel->OnAddLayer();
    ASSERT_EQ(d->CountLayers(), 4);
    EXPECT_EQ(RowLayers(), ChainOf(*d));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(panel->RowAt(k).number->text(), QString::number(k));

    // Delete the current (top) layer.
    const int gone = d->m_nCurLayer;
    panel->OnDeleteLayer();
    EXPECT_EQ(d->CountLayers(), 3);
    const std::vector<int> rows = RowLayers();
    EXPECT_EQ(rows, ChainOf(*d));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), gone), 0);

    // Press on row 0 (selects it) and release on row 2: the two exchange places, one history step.
    const std::vector<int> before = ChainOf(*d);
    const int undoBefore = d->m_nUndoPos;
    Press(NamePoint(0));
    EXPECT_EQ(d->m_nCurLayer, before[0]);
    Release(RowPoint(2));
    EXPECT_EQ(ChainOf(*d), (std::vector<int>{before[2], before[1], before[0]}));
    EXPECT_EQ(d->m_nHeadLayer, before[2]) << "the swapped layer became the bottom one";
    EXPECT_EQ(d->m_nPanelTopLayer, before[2]);
    EXPECT_EQ(RowLayers(), ChainOf(*d));
    EXPECT_EQ(d->m_nUndoPos, undoBefore + 1);
    EXPECT_EQ(QString::fromStdU16String(d->m_Undo[d->m_nUndoPos].szName),
              QString::fromUtf8("레이어 위치 이동"));
    EXPECT_EQ(d->m_Undo[d->m_nUndoPos].nAction, kUndoLayerOrder);
    EXPECT_EQ(d->m_bOutlineReady, 1);

    // Press and release on the same row: selected, no order change, no history.
    Press(RowPoint(1));
    Release(NamePoint(1));
    EXPECT_EQ(d->m_nUndoPos, undoBefore + 1);
    EXPECT_EQ(ChainOf(*d), (std::vector<int>{before[2], before[1], before[0]}));

    // Undo brings the old order back, and the rows follow it.
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(ChainOf(*d), before);
    EXPECT_EQ(RowLayers(), before);
}

TEST_F(LayerPanel, ClickingARowSelectsItsLayerAndMarksTheRow) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    panel->OnAddLayer();
    panel->OnAddLayer();
    const std::vector<int> chain = ChainOf(*d);
    ASSERT_EQ(chain.size(), 3u);
    d->m_Layers.rec[chain[1]].nTransparency = 77;
    RowLayers();
    EXPECT_EQ(panel->childAt(NamePoint(1)), panel->RowAt(1).name) << "the click goes through the name line";
    Click(NamePoint(1));
    EXPECT_EQ(d->m_nCurLayer, chain[1]);
    panel->SyncNow();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(panel->RowAt(k).frameStyle, k == 1 ? 1 : 0) << k;
    EXPECT_EQ(panel->OpacityEdit()->text(), QStringLiteral("77"));
    EXPECT_EQ(panel->OpacitySlider()->value(), 77);
    // Clicking beside the rows (the eye column) selects nothing.
    Click(QPoint(90, Panel::kRowTop + Panel::kRowPitch * 2 + 50));
    EXPECT_EQ(d->m_nCurLayer, chain[1]);
}

TEST_F(LayerPanel, TheEyeHidesAndShowsTheLayer) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    panel->OnAddLayer();
    const std::vector<int> chain = ChainOf(*d);
    RowLayers();
    ASSERT_TRUE(panel->RowAt(1).eye->isVisible());
    EXPECT_EQ(d->m_Layers.rec[chain[1]].bVisible, 1);
    QTest::mouseClick(panel->RowAt(1).eye, Qt::LeftButton);
    EXPECT_EQ(d->m_Layers.rec[chain[1]].bVisible, 0);
    EXPECT_EQ(d->m_Layers.rec[chain[0]].bVisible, 1);
    panel->SyncNow();
    EXPECT_EQ(panel->RowAt(1).eye->toolTip(), QString::fromUtf8("숨김"));
    EXPECT_EQ(panel->RowAt(1).eye->IconId(), IDI_LAYER_HIDDEN);
    // The thumbnail box toggles it too.
    QTest::mouseClick(panel->RowAt(1).thumb, Qt::LeftButton);
    EXPECT_EQ(d->m_Layers.rec[chain[1]].bVisible, 1);
    panel->SyncNow();
    EXPECT_EQ(panel->RowAt(1).eye->toolTip(), QString::fromUtf8("보임"));
    EXPECT_EQ(panel->RowAt(1).eye->IconId(), IDI_LAYER_VISIBLE);
}

TEST_F(LayerPanel, BlendAndTransparencyWriteTheCurrentLayer) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    panel->OnAddLayer();
    const int cur = d->m_nCurLayer;
    panel->BlendCombo()->setCurrentIndex(8);  // "오버레이혼합"
    EXPECT_EQ(d->m_Layers.rec[cur].nBlend, 9);
    panel->BlendCombo()->setCurrentIndex(1);
    EXPECT_EQ(d->m_Layers.rec[cur].nBlend, 2);

    QLineEdit* edit = panel->OpacityEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("128"));
    EXPECT_EQ(edit->text(), QStringLiteral("128"));
    EXPECT_EQ(d->m_Layers.rec[cur].nTransparency, 128);
    EXPECT_EQ(panel->OpacitySlider()->value(), 128);
    // Out of range (pasted at once): the layer keeps its value; only four characters are read.
    for (const char* text : {"300", "-1", "2555"}) {
        panel->OnTransparencyText(QString::fromLatin1(text));
        EXPECT_EQ(d->m_Layers.rec[cur].nTransparency, 128) << text;
    }
    panel->OnTransparencyText(QStringLiteral("12a"));
    EXPECT_EQ(d->m_Layers.rec[cur].nTransparency, 12);
    panel->OnTransparencyText(QStringLiteral("128"));
    // Del typed in the edit edits the text; it never cuts the picture.
    const int undo = d->m_nUndoPos;
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(d->m_nUndoPos, undo);
    // The slider's own moves write the layer and the edit.
    panel->OpacitySlider()->setValue(10);
    panel->OpacitySlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(panel->OpacitySlider()->value(), 15);
    EXPECT_EQ(d->m_Layers.rec[cur].nTransparency, 15);
    EXPECT_EQ(edit->text(), QStringLiteral("15"));

    // Another layer becomes current: the controls show its values and nothing is written into it.
    const std::vector<int> chain = ChainOf(*d);
    Click(RowPoint(0));
    ASSERT_EQ(d->m_nCurLayer, chain[0]);
    panel->SyncNow();
    EXPECT_EQ(d->m_Layers.rec[chain[0]].nTransparency, 0);
    EXPECT_EQ(d->m_Layers.rec[chain[0]].nBlend, 0);
    EXPECT_EQ(panel->BlendCombo()->currentIndex(), 0);
    EXPECT_EQ(panel->OpacitySlider()->value(), 0);

    // The blend and transparency are part of the layer the history keeps: a later step remembers them.
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_ADD));
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_REDO));
    EXPECT_EQ(d->m_Layers.rec[cur].nBlend, 2);
    EXPECT_EQ(d->m_Layers.rec[cur].nTransparency, 15);
}

TEST_F(LayerPanel, HistoryTabListsTheStepsAndGoesToTheChosenOne) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    panel->OnAddLayer();
    panel->OnAddLayer();
    ASSERT_EQ(d->m_nUndoPos, 2);
    panel->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(panel->m_nTab, 1);
    EXPECT_TRUE(panel->HistoryList()->isVisible());
    EXPECT_FALSE(panel->BlendCombo()->isVisible());
    EXPECT_FALSE(panel->RowAt(0).frame->isVisible());
    CIconListBox* list = panel->HistoryList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), Panel::FormatHistoryLine(2, 0, u"레이어추가"));
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toInt(), 4);
    EXPECT_EQ(list->item(2)->text(), QString::fromUtf8("  0             (처음영상)"));
    EXPECT_EQ(list->item(2)->data(Qt::UserRole).toInt(), 19);
    EXPECT_EQ(list->sizeHintForRow(0), CIconListBox::kItemHeight);

    // Selecting a line alone changes nothing.
    list->setCurrentRow(2);
    EXPECT_EQ(d->m_nUndoPos, 2);
    // Nor does a double click or Enter on it.
    const QPoint at = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->m_nUndoPos, 2);
    EXPECT_EQ(d->CountLayers(), 3);
    ASSERT_EQ(list->count(), 3);
    // The panel's own walk goes back and forward, several steps at once.
    panel->GoToHistoryPosition(0);
    EXPECT_EQ(d->m_nUndoPos, 0);
    EXPECT_EQ(d->CountLayers(), 1);
    ASSERT_EQ(list->count(), 1);
    panel->GoToHistoryPosition(2);
    EXPECT_EQ(d->m_nUndoPos, 2);
    EXPECT_EQ(d->CountLayers(), 3);
    EXPECT_EQ(list->count(), 3);
    // Positions that are no record change nothing.
    panel->GoToHistoryPosition(7);
    panel->GoToHistoryPosition(-1);
    EXPECT_EQ(d->m_nUndoPos, 2);

    panel->Tabs()->setCurrentIndex(0);
    EXPECT_FALSE(panel->HistoryList()->isVisible());
    EXPECT_EQ(RowLayers(), ChainOf(*d));
}

TEST_F(LayerPanel, ThumbnailsShowTheLayersPixels) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    panel->OnAddLayer();  // a transparent layer above
    const int base = d->m_nHeadLayer;
    LayerRecord& r = d->m_Layers.rec[base];
    ASSERT_EQ(d->m_Layers.nBpp, 24);
    ASSERT_NE(r.pBits, nullptr);
    // Bottom half (the first rows in storage) red, top half blue.
    for (int y = 0; y < r.nHeight; ++y) {
        std::uint8_t* row = r.pBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
        for (int x = 0; x < r.nWidth; ++x) {
            row[3 * x + 0] = y < r.nHeight / 2 ? 0 : 255;
            row[3 * x + 1] = 0;
            row[3 * x + 2] = y < r.nHeight / 2 ? 255 : 0;
        }
    }
    RowLayers();
    const QImage thumb = panel->RowAt(0).thumb->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(thumb.size(), QSize(60, 60));
    // 640 x 480 gives 58 x 45 at (1, 7).
    EXPECT_EQ(thumb.pixel(30, 12), qRgb(0, 0, 255)) << "the top of the picture is at the top";
    EXPECT_EQ(thumb.pixel(30, 48), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(thumb.pixel(30, 3)), 0) << "outside the thumbnail the box stays empty";
    EXPECT_EQ(qAlpha(thumb.pixel(0, 30)), 0);
    const QImage blank = panel->RowAt(1).thumb->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(blank.pixel(30, 48), qRgb(255, 0, 0)) << "each row shows its own layer";
}

TEST_F(LayerPanel, RowsPastTheLastLayerStayHiddenAndScrollingMovesTheFirstRow) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    panel->resize(260, 280);  // three rows
    for (int i = 0; i < 4; ++i) panel->OnAddLayer();
    const std::vector<int> chain = ChainOf(*d);
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(RowLayers(), (std::vector<int>{chain[0], chain[1], chain[2]}));
    panel->RowScroll()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(d->m_nPanelTopLayer, chain[1]);
    EXPECT_EQ(RowLayers(), (std::vector<int>{chain[1], chain[2], chain[3]}));
    panel->RowScroll()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(RowLayers(), (std::vector<int>{chain[3], chain[4]}));
    // Past the last layer and above the first nothing moves.
    panel->RowScroll()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(d->m_nPanelTopLayer, chain[3]);
    panel->RowScroll()->triggerAction(QAbstractSlider::SliderPageStepSub);
    panel->RowScroll()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(d->m_nPanelTopLayer, chain[1]);
    panel->RowScroll()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(d->m_nPanelTopLayer, chain[1]);
    panel->RowScroll()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(d->m_nPanelTopLayer, chain[0]);
}

}  // namespace
