// A painting tool's drag step through the view's mouse events repaints only the part of the view it
// changed: at every zoom each step's paint events cover every pixel whose picture changed, and leave
// the rest of the view alone; with a selection outline showing the whole view is painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "platform/core/rand15.h"
#include "res/command_ids.h"
#include "shell/dornview.h"
#include "tests/support/fake_host.h"

namespace {

// Unites the rectangles of the paint events that reach the widget it watches. A test clears
// united, sends one mouse step, runs the event loop and then reads the union. The union is a
// bounding rectangle, so two small paints far apart also count the area between them.
class PaintRects : public QObject {
  public:
    QRect united;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) united |= static_cast<QPaintEvent*>(e)->rect();
        // False passes the event on, so the viewport still paints; true would swallow the paint.
        return false;
    }
};

// Sets up a 61 x 47 document of two noise layers with the brush as current tool, shown in a 220 x
// 170 view. Even at zoom 3 the picture is 183 x 141 and fits, so a stroke near the centre needs no
// scrolling.
class ViewBrushRepaint : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        SetInstanceTempFolder(tmp.path().toStdString());
        doc = std::make_unique<CDornDoc>(&host);
        ASSERT_TRUE(doc->CreateBlankImage(61, 47, 24, 0));
        ASSERT_TRUE(doc->AddLayer(doc->LastLayer()));
        doc->m_nCurLayer = doc->LastLayer();
        // The fixed seed gives the same noise in each run. The base gets alpha 255 throughout and
        // the painted layer random alpha, so a step has to blend correctly over what lies below.
        Rand15 g(9);
        for (int slot : {doc->m_nHeadLayer, doc->m_nCurLayer}) {
            LayerRecord& r = doc->m_Layers.rec[slot];
            for (std::int64_t k = 0; k < r.nBitsSize; ++k) r.pBits[k] = static_cast<std::uint8_t>(g.Next());
            for (std::int64_t k = 0; k < r.nPlaneSize; ++k)
                r.pTrans[k] = slot == doc->m_nHeadLayer ? 255 : static_cast<std::uint8_t>(g.Next());
        }
        // Taken after the direct writes above, so the snapshots hold the noise and not the blank
        // layers.
        doc->StoreCommittedSnapshotAll();
        host.values.m_nCurTool = ID_TOOL_BRUSH;
        host.values.m_nBrushWidth = 3;
        host.values.m_clrFore = RGB(250, 20, 20);
        view = std::make_unique<CDornView>(doc.get(), nullptr);
        // Without scroll bars the viewport keeps one size at each zoom, which lets the tests
        // measure the whole rectangle once.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(220, 170);
        view->show();
        QApplication::processEvents();
        // Installed once the first show has been painted, so that full paint is not recorded.
        view->viewport()->installEventFilter(&rects);
    }
    void TearDown() override {
        // The view holds a plain pointer to the document and so goes first. It is null here if
        // SetUp stopped at a failed assertion, since TearDown still runs then.
        if (view) view->viewport()->removeEventFilter(&rects);
        view.reset();
        doc.reset();
        SetInstanceTempFolder("");
    }
    // Delivers the event synchronously: the tool has acted when this returns, but a repaint it
    // asked for with update() waits for processEvents.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* port = view->viewport();
        QMouseEvent e(type, QPointF(at), QPointF(port->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    }
    QImage Grab() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QTemporaryDir tmp;
    FakeHost host;
    std::unique_ptr<CDornDoc> doc;
    std::unique_ptr<CDornView> view;
    PaintRects rects;
};

TEST_F(ViewBrushRepaint, EachStepPaintsWhatItChangedAndNothingElse) {
    const QRect whole(QPoint(0, 0), view->viewport()->size());
    for (float zoom : {0.25f, 0.5f, 1.0f, 3.0f}) {
        doc->m_fZoom = zoom;
        view->OnUpdate(kHintGeometry);
        QApplication::processEvents();
        const QPoint c(whole.width() / 2, whole.height() / 2);
        Send(QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
        QApplication::processEvents();
        const QPoint moves[] = {{5, 3}, {18, 9}, {-7, 20}, {-25, -14}, {2, -30}, {30, 25}};
        int changedSteps = 0;
        for (const QPoint& m : moves) {
            const QImage before = Grab();
            // grab() itself sends a paint event for the full viewport through the filter. The
            // union is therefore cleared after the first grab and copied before the second;
            // otherwise it would cover everything.
            rects.united = QRect();
            Send(QEvent::MouseMove, c + m, Qt::NoButton, Qt::LeftButton);
            QApplication::processEvents();
            const QRect painted = rects.united;
            const QImage after = Grab();
            bool changed = false;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) {
                    if (before.pixel(x, y) == after.pixel(x, y)) continue;
                    changed = true;
                    ASSERT_TRUE(painted.contains(x, y)) << "zoom " << zoom << " pixel " << x << "," << y;
                }
            if (changed) ++changedSteps;
            EXPECT_NE(painted, whole) << "zoom " << zoom;
        }
        // A step may change no pixel, for instance when it lies off the 15 x 11 picture at zoom
        // 0.25. This keeps the pixel check from passing on a stroke that painted nothing at all.
        EXPECT_GT(changedSteps, 0) << "zoom " << zoom;
        Send(QEvent::MouseButtonRelease, c + moves[5], Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
}

TEST_F(ViewBrushRepaint, ASelectionOutlineRepaintsTheWholeView) {
    doc->m_bSelection = 1;
    const QRect whole(QPoint(0, 0), view->viewport()->size());
    const QPoint c(whole.width() / 2, whole.height() / 2);
    Send(QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    // Cleared after the press is painted, so the comparison concerns the drag step alone.
    rects.united = QRect();
    Send(QEvent::MouseMove, c + QPoint(6, 4), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(rects.united, whole);
    Send(QEvent::MouseButtonRelease, c + QPoint(6, 4), Qt::LeftButton, Qt::NoButton);
}

}  // namespace
