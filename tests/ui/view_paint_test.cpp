// The document view painted offscreen: a few layers with blend modes, opacity and a grid are grabbed from
// the view and compared with the engine's own composition at the same zoom and scroll position; then the
// backdrop, the blinking outline, merge and flatten through the paint, zoom re-layout, the outline timer,
// focus, the wheel and the progress message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "engine/compose_view.h"
#include "engine/plaxon.h"
#include "res/command_ids.h"
#include "shell/dornview.h"
#include "shell/view_geometry.h"
#include "tests/support/fake_host.h"
#include "tests/ui/image_compare.h"

namespace {

constexpr int kGridGap = 6;
const COLORREF kGridColour = RGB(0, 255, 0);

class ViewPaint : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        SetInstanceTempFolder(tmp.path().toStdString());
    }
    void TearDown() override {
        view.reset();
        doc.reset();
        SetInstanceTempFolder("");
    }

    // A w x h document: a patterned opaque base, a half-transparent block, a multiplied block at layer
    // opacity 60, and a hidden black layer; slots in layers[].
    void MakeScene(int w, int h, int background = 0) {
        doc = std::make_unique<CDornDoc>(&host);
        ASSERT_TRUE(doc->CreateBlankImage(w, h, 24, background));
        layers.assign(1, doc->m_nHeadLayer);
        if (background == 0) {
            Fill(layers[0], 0, 0, w, h, 255, [](int x, int y) {
                return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 7),
                                                   static_cast<std::uint8_t>(y * 11),
                                                   static_cast<std::uint8_t>(x * y)};
            });
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(doc->AddLayer(layers.back()));
            layers.push_back(doc->m_Layers.rec[layers.back()].nNext);
        }
        Fill(layers[1], 5, 3, std::min(w, 20), std::min(h, 15), 128, [](int, int) {
            return std::array<std::uint8_t, 3>{255, 0, 0};
        });
        Fill(layers[2], 10, 8, std::min(w, 30), std::min(h, 20), 255, [](int x, int) {
            return std::array<std::uint8_t, 3>{200, static_cast<std::uint8_t>(100 + x), 50};
        });
        doc->m_Layers.rec[layers[2]].nBlend = 2;
        doc->m_Layers.rec[layers[2]].nTransparency = 60;
        Fill(layers[3], 0, 0, w, h, 255, [](int, int) { return std::array<std::uint8_t, 3>{0, 0, 0}; });
        doc->m_Layers.rec[layers[3]].bVisible = 0;
        host.values.m_nGridGap = kGridGap;
        host.values.m_clrGrid = kGridColour;
        doc->m_ToolState[19] = -1;
    }

    template <class F>
    void Fill(int slot, int x0, int y0, int x1, int y1, std::uint8_t alpha, F colour) {
        LayerRecord& r = doc->m_Layers.rec[slot];
        MarkLayerWritten(r);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto c = colour(x, y);
                std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x] = alpha;
            }
    }

    void MakeView(int w, int h) {
        view = std::make_unique<CDornView>(doc.get(), nullptr);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(w, h);
        view->show();
        QApplication::processEvents();
        ASSERT_EQ(view->viewport()->size(), QSize(w, h));
    }

    void ShowAt(float zoom, PointI scroll) {
        doc->m_fZoom = zoom;
        view->OnUpdate(kHintRepaint);
        view->SetScrollPosition(scroll.x, scroll.y);
    }

    QImage Grab() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // What the engine composes for the whole zoomed picture (with the grid), cut to the client area and
    // put on the backdrop; only right for pictures whose base layer is opaque.
    QImage Expected(float zoom, PointI scroll) {
        const QSize v = view->viewport()->size();
        const LayerTable& t = doc->m_Layers;
        const PictureLayout l = LayoutPicture(v.width(), v.height(), t.nWidth, t.nHeight, zoom, false);
        const RectI pic = l.picture;
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(pic.Width()) * pic.Height(), 0u);
        Plaxon engine;
        engine.ComposeLayerChain(doc->m_nHeadLayer, t, bits.data(), 0, doc->m_nHeadLayer, pic.left, pic.top,
                                 pic, zoom, zoom);
        Plaxon::DrawGrid(pic.left, pic.top, pic.Width(), pic.Height(), pic, bits.data(), kGridColour,
                         kGridGap);
        QImage out(v, QImage::Format_RGB32);
        out.fill(QColor(120, 120, 120));
        for (int y = 0; y < v.height(); ++y)
            for (int x = 0; x < v.width(); ++x) {
                const int lx = x + scroll.x;
                const int ly = y + scroll.y;
                if (!pic.Contains(lx, ly)) continue;
                const std::uint32_t q =
                    bits[static_cast<std::size_t>(pic.bottom - 1 - ly) * pic.Width() + (lx - pic.left)];
                out.setPixel(x, y, q | 0xFF000000u);
            }
        return out;
    }

    // The largest difference on a colour channel of two images of one size (1000 for other sizes).
    static int LargestDifference(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return 1000;
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        return most;
    }

    static std::u16string TopHistoryName(const CDornDoc& d) {
        return d.m_nUndoPos >= 0 ? std::u16string(d.m_Undo[d.m_nUndoPos].szName) : std::u16string();
    }

    QTemporaryDir tmp;
    FakeHost host;
    std::unique_ptr<CDornDoc> doc;
    std::unique_ptr<CDornView> view;
    std::vector<int> layers;
};

TEST_F(ViewPaint, GrabbedPixelsEqualTheEnginesCompositionAtEveryZoom) {
    struct Case {
        float zoom;
        int viewW, viewH;
        PointI scroll;
    };
    const Case cases[] = {
        {1.0f, 200, 150, {0, 0}},       // centred
        {0.25f, 101, 77, {0, 0}},       // 9 x 5
        {0.0625f, 120, 90, {0, 0}},     // 2 x 1
        {2.0f, 61, 40, {7, 3}},         // larger than the view, scrolled
        {4.0f, 150, 100, {0, 0}},       // just fits: centred by 1 and 4 pixels
        {8.0f, 333, 111, {0, 50}},      // centred across, scrolled down
        {16.0f, 200, 150, {301, 117}},  // deep inside
        {16.0f, 200, 150, {392, 218}},  // at the end of both ranges
    };
    MakeScene(37, 23);
    for (const Case& c : cases) {
        MakeView(c.viewW, c.viewH);
        ShowAt(c.zoom, c.scroll);
        ASSERT_EQ(view->ScrollPosition(), c.scroll) << c.zoom;
        const QImage shot = Grab();
        EXPECT_TRUE(view->Painted());
        EXPECT_EQ(FirstDifference(shot, Expected(c.zoom, c.scroll)), "") << "zoom " << c.zoom;
    }
}

TEST_F(ViewPaint, OnlyTheVisiblePartIsComposed) {
    MakeScene(37, 23);
    MakeView(200, 150);
    // With a selection the engine keeps the composed picture: it is the size of what shows, not of the
    // 592 x 368 picture.
    doc->m_bSelection = 1;
    ShowAt(16.0f, {100, 100});
    doc->m_bRecompose = 1;
    Grab();
    EXPECT_EQ(doc->m_pImage->nCacheWidth, 200);
    EXPECT_EQ(doc->m_pImage->nCacheHeight, 150);
    // A partial repaint composes only its own rectangle.
    QImage part(50, 40, QImage::Format_ARGB32_Premultiplied);
    part.fill(0);
    doc->m_bRecompose = 1;
    view->viewport()->render(&part, QPoint(), QRegion(10, 10, 50, 40));
    EXPECT_LE(doc->m_pImage->nCacheWidth, 50);
    EXPECT_LE(doc->m_pImage->nCacheHeight, 40);
}

TEST_F(ViewPaint, HatchShowsThroughTransparencyAndStaysWithThePicture) {
    MakeScene(37, 23, 1);  // transparent base
    MakeView(200, 150);
    host.values.m_nGridGap = -1;
    ShowAt(1.0f, {0, 0});
    const QImage shot = Grab();
    const RectI pic = LayoutPicture(200, 150, 37, 23, 1.0f, false).picture;
    std::set<QRgb> under;
    for (int y = pic.top; y < pic.bottom; ++y)
        for (int x = pic.left; x < pic.right; ++x)
            if (x < pic.left + 5 || y < pic.top + 3)
                under.insert(shot.pixel(x, y) & 0xFFFFFF);  // no layer there
    EXPECT_EQ(under, (std::set<QRgb>{0xFFFFFF, 0xBFBFBF}));
    EXPECT_EQ(shot.pixel(pic.left - 1, pic.top) & 0xFFFFFF, 0x787878u);
    EXPECT_EQ(shot.pixel(pic.left, pic.bottom) & 0xFFFFFF, 0x787878u);
    // Scrolled by 3 pixels the hatch moves with the picture.
    ShowAt(16.0f, {0, 0});
    const QImage a = Grab();
    view->SetScrollPosition(3, 0);
    const QImage b = Grab();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(a.pixel(x + 3, y), b.pixel(x, y)) << x << "," << y;
}

// Records the rectangles of the paint events a widget receives.
class PaintRecorder : public QObject {
  public:
    std::vector<QRect> rects;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

TEST_F(ViewPaint, AScrollStepPaintsOnlyTheStripItUncovers) {
    MakeScene(37, 23);
    MakeView(200, 150);
    ShowAt(16.0f, {100, 100});
    QApplication::processEvents();
    PaintRecorder rec;
    view->viewport()->installEventFilter(&rec);
    view->SetScrollPosition(100, 110);
    QApplication::processEvents();
    ASSERT_FALSE(rec.rects.empty());
    QRect painted;
    for (const QRect& r : rec.rects) painted |= r;
    EXPECT_EQ(painted, QRect(0, 140, 200, 10));
    // What the strip shows is the picture at its new place.
    EXPECT_EQ(FirstDifference(Grab(), Expected(16.0f, {100, 110})), "");

    // With a selection outline (its dashes change phase at every paint) the whole view is painted.
    rec.rects.clear();
    doc->m_bSelection = 1;
    view->SetScrollPosition(100, 100);
    QApplication::processEvents();
    painted = QRect();
    for (const QRect& r : rec.rects) painted |= r;
    EXPECT_EQ(painted, QRect(0, 0, 200, 150));
    view->viewport()->removeEventFilter(&rec);
}

// During a brush stroke the paint starts from the kept layers below and above the current one and
// shows what composing everything again shows.
TEST_F(ViewPaint, ABrushStrokeRepaintsFromTheKeptLayers) {
    MakeScene(37, 23);
    MakeView(200, 150);
    ShowAt(4.0f, {0, 0});
    QApplication::processEvents();
    doc->m_nCurLayer = layers[1];
    host.values.m_nCurTool = ID_TOOL_BRUSH;
    auto render = [this] {
        QImage img(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(0);
        view->viewport()->render(&img);
        return img;
    };
    ASSERT_TRUE(doc->ToolButtonDown(ID_TOOL_BRUSH, 3, 3));
    render();
    const PointI steps[] = {{8, 5}, {14, 9}, {20, 12}, {30, 18}};
    QImage stroke;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(doc->ToolDragStep(ID_TOOL_BRUSH, steps[i].x, steps[i].y));
        stroke = render();
        ASSERT_NE(doc->m_pImage->pViewComposer, nullptr);
        // The first step keeps the layers, the later ones use them.
        EXPECT_EQ(doc->m_pImage->pViewComposer->LastReusedKeptLayers(), i > 0) << i;
        EXPECT_LE(LargestDifference(stroke.convertToFormat(QImage::Format_RGB32), Expected(4.0f, {0, 0})), 1)
            << i;
    }
    // Composing everything again shows the same bytes.
    doc->m_bRecompose = 1;
    const QImage whole = render();
    EXPECT_FALSE(doc->m_pImage->pViewComposer->LastReusedKeptLayers());
    EXPECT_EQ(FirstDifference(stroke, whole), "");
    doc->ToolButtonUp(ID_TOOL_BRUSH, 30, 18);
}

// While no layer changes, a zoom step or a scroll shows canvas pixels composed before (idle time
// completes the rest of the canvas) with the bytes of composing everything again; a tool's mouse
// press, a change the document reports and the host's repaint request all make the view compose again.
TEST_F(ViewPaint, UnchangedLayersAreShownFromKeptCanvasPixels) {
    MakeScene(37, 23);
    doc->m_Layers.rec[layers[3]].bVisible = 1;
    doc->m_Layers.rec[layers[3]].nBlend = 6;
    MakeView(200, 150);
    ShowAt(4.0f, {0, 0});
    Grab();
    ASSERT_TRUE(doc->m_pImage->KeepsComposedCanvas());
    EXPECT_TRUE(view->IdleComposeArmed());
    int steps = 0;
    while (view->OnIdleCompose()) ASSERT_LT(++steps, 100);
    EXPECT_FALSE(view->OnIdleCompose());
    auto fromCanvas = [this] { return doc->m_pImage->pViewComposer->LastRowsFromCanvas(); };
    for (const float zoom : {0.25f, 1.0f, 2.0f, 8.0f}) {
        doc->m_fZoom = zoom;
        view->OnUpdate(kHintGeometry);
        const PointI at = view->ScrollPosition();
        EXPECT_EQ(FirstDifference(Grab(), Expected(zoom, at)), "") << zoom;
        EXPECT_GT(fromCanvas(), 0) << zoom;
    }
    view->SetScrollPosition(9, 5);
    ASSERT_EQ(view->ScrollPosition(), (PointI{9, 5}));
    EXPECT_EQ(FirstDifference(Grab(), Expected(8.0f, {9, 5})), "");
    EXPECT_GT(fromCanvas(), 0);

    // A brush press through the view changes the current layer.
    doc->m_nCurLayer = layers[1];
    host.values.m_nCurTool = ID_TOOL_BRUSH;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 30), QPointF(40, 30), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 30), QPointF(40, 30), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    EXPECT_FALSE(view->IdleComposeArmed());
    EXPECT_FALSE(view->OnIdleCompose());
    EXPECT_EQ(FirstDifference(Grab(), Expected(8.0f, {9, 5})), "");
    EXPECT_EQ(fromCanvas(), 0);
    // The document reports a change of pixels, or the host asks for a repaint.
    Fill(layers[2], 0, 0, 37, 23, 200, [](int x, int y) {
        return std::array<std::uint8_t, 3>{9, static_cast<std::uint8_t>(x + y), 90};
    });
    view->OnUpdate(kHintRepaint);
    EXPECT_EQ(FirstDifference(Grab(), Expected(8.0f, {9, 5})), "");
    EXPECT_EQ(fromCanvas(), 0);
    Fill(layers[0], 0, 0, 37, 23, 255, [](int x, int) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x), 1, 2};
    });
    view->LayersMayHaveChanged();
    EXPECT_EQ(FirstDifference(Grab(), Expected(8.0f, {9, 5})), "");
    EXPECT_EQ(fromCanvas(), 0);
    // A geometry report with the zoom as it was (a transform applied) is a change too.
    Fill(layers[3], 0, 0, 37, 23, 255, [](int, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(y * 9), 1, 2};
    });
    view->OnUpdate(kHintGeometry);
    EXPECT_EQ(FirstDifference(Grab(), Expected(8.0f, view->ScrollPosition())), "");
    EXPECT_EQ(fromCanvas(), 0);
}

// A change of the current layer alone is painted from the layers below and above it kept by idle time;
// a change reported for another layer, or any other report, composes everything.
TEST_F(ViewPaint, ACurrentLayerChangeIsShownFromTheKeptLayersAroundIt) {
    MakeScene(37, 23);
    doc->m_Layers.rec[layers[3]].bVisible = 1;
    doc->m_Layers.rec[layers[3]].nBlend = 6;
    doc->m_Layers.rec[layers[3]].nTransparency = 90;
    doc->m_nCurLayer = layers[2];
    MakeView(200, 150);
    ShowAt(4.0f, {0, 0});
    auto idle = [this] {
        Grab();
        int steps = 0;
        while (view->OnIdleCompose()) ASSERT_LT(++steps, 100);
    };
    auto fromPlanes = [this] { return doc->m_pImage->pViewComposer->LastRowsFromPlanes(); };
    idle();
    ASSERT_TRUE(doc->m_pImage->pViewComposer->KeepsPlanes());
    struct Step {
        std::function<void()> change;
        int hint;  // -1: LayerMayHaveChanged(layer)
        int layer;
        bool planes;
    };
    const Step steps[] = {
        {[this] { doc->m_Layers.rec[layers[2]].nTransparency = 10; }, kHintCurrentLayer, 0, true},
        {[this] { doc->m_Layers.rec[layers[2]].nBlend = 0; }, kHintCurrentLayer, 0, true},
        {[this] {
             Fill(layers[2], 0, 0, 37, 23, 150, [](int x, int y) {
                 return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 5), 7,
                                                    static_cast<std::uint8_t>(y * 3)};
             });
         },
         -1, 2, true},
        {[this] { doc->m_Layers.rec[layers[1]].nTransparency = 40; }, -1, 1, false},
        {[this] {
             Fill(layers[1], 0, 0, 9, 9, 255, [](int, int) { return std::array<std::uint8_t, 3>{1, 2, 3}; });
         },
         kHintRepaint, 0, false},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& st = steps[i];
        st.change();
        if (st.hint >= 0) {
            view->OnUpdate(st.hint);
        } else {
            view->LayerMayHaveChanged(layers[static_cast<std::size_t>(st.layer)]);
        }
        const QImage shot = Grab();
        EXPECT_EQ(fromPlanes() > 0, st.planes) << "step " << i;
        EXPECT_LE(LargestDifference(shot, Expected(4.0f, view->ScrollPosition())), 1) << "step " << i;
        // Composing everything again gives the same bytes.
        view->LayersMayHaveChanged();
        EXPECT_EQ(FirstDifference(shot, Grab()), "") << "step " << i;
        idle();
    }
}

TEST_F(ViewPaint, SelectionOutlineBlinksBetweenPaints) {
    MakeScene(37, 23);
    MakeView(200, 150);
    host.values.m_nGridGap = -1;
    LayerTable& t = doc->m_Layers;
    ASSERT_NE(t.pSelMask, nullptr);
    ASSERT_GT(t.nSelW, 0);
    std::fill(t.pSelMask, t.pSelMask + static_cast<std::size_t>(t.nSelW) * t.nSelH, 0);
    for (int y = 5; y < 15; ++y)
        for (int x = 8; x < 25; ++x) t.pSelMask[static_cast<std::size_t>(y) * t.nSelW + x] = 1;
    doc->m_nCurLayer = layers[0];
    doc->m_bSelection = 1;
    ShowAt(4.0f, {0, 0});
    doc->m_bRecompose = 1;
    const QImage first = Grab();
    const int phase = view->BlinkPhase();
    const QImage second = Grab();
    EXPECT_NE(view->BlinkPhase(), phase);
    // The outline swaps colours, everything away from it stays.
    EXPECT_NE(FirstDifference(first, second), "");
    const RectI pic = LayoutPicture(200, 150, 37, 23, 4.0f, false).picture;
    EXPECT_EQ(first.pixel(pic.left + 2, pic.top + 2), second.pixel(pic.left + 2, pic.top + 2));
    EXPECT_EQ(first.pixel(pic.left + 16 * 4, pic.top + 10 * 4),
              second.pixel(pic.left + 16 * 4, pic.top + 10 * 4));
    // Without the selection no outline is drawn: the engine's plain composition shows.
    doc->m_bSelection = 0;
    doc->m_bRecompose = 1;
    host.values.m_nGridGap = kGridGap;
    EXPECT_EQ(FirstDifference(Grab(), Expected(4.0f, {0, 0})), "");
}

TEST_F(ViewPaint, FlattenRequestCarriedOutByThePaint) {
    MakeScene(37, 23);
    MakeView(120, 80);
    ShowAt(2.0f, {5, 4});
    const QImage before = Grab();
    doc->OnFlattenImage();
    view->SetPostOperation(kPostFlatten);
    const QImage after = Grab();
    EXPECT_EQ(view->PostOperation(), kPostNone);
    EXPECT_EQ(doc->CountLayers(), 1);
    EXPECT_EQ(TopHistoryName(*doc), u"떡그림");
    EXPECT_EQ(FirstDifference(before, after), "");
}

TEST_F(ViewPaint, MergeRequestCarriedOutByThePaint) {
    MakeScene(37, 23);
    MakeView(120, 80);
    ShowAt(1.0f, {0, 0});
    const int count = doc->CountLayers();
    ASSERT_TRUE(doc->MergeLayers(layers[0], layers[1]));
    view->SetPostOperation(kPostMerge);
    Grab();
    EXPECT_EQ(view->PostOperation(), kPostNone);
    EXPECT_EQ(doc->CountLayers(), count - 1);
    EXPECT_EQ(TopHistoryName(*doc), u"레이어병합");
    // A request with nothing to do is dropped, not repeated every paint.
    view->SetPostOperation(kPostMerge);
    doc->m_nRenderStart = -1;
    Grab();
    EXPECT_EQ(view->PostOperation(), kPostNone);
    EXPECT_EQ(doc->CountLayers(), count - 1);
}

TEST_F(ViewPaint, ZoomChangeKeepsThePlaceAndCentresSmallPictures) {
    MakeScene(1, 1);
    MakeView(100, 81);
    doc->m_fZoom = 16.0f;
    view->OnUpdate(kHintGeometry);
    EXPECT_EQ(view->TotalSize(), (SizeI{16, 16}));
    const QImage shot = Grab();
    EXPECT_EQ(shot.pixel(42, 32) & 0xFFFFFF, 0x00FF00u);  // the grid's corner pixel
    EXPECT_EQ(shot.pixel(41, 32) & 0xFFFFFF, 0x787878u);
    EXPECT_EQ(shot.pixel(57, 47) & 0xFFFFFF, 0u);  // the 1 x 1 base pixel (x * 7 = 0, ...)
    EXPECT_EQ(shot.pixel(58, 48) & 0xFFFFFF, 0x787878u);
    PointI p{50, 40};
    EXPECT_FALSE(view->ClientToCanvas(p));
    EXPECT_EQ(p, (PointI{8, 8}));

    MakeScene(100, 80);
    MakeView(100, 80);
    doc->m_fZoom = 2.0f;
    view->OnUpdate(kHintGeometry);
    view->SetScrollPosition(50, 40);
    doc->m_fZoom = 4.0f;
    view->OnUpdate(kHintGeometry);
    EXPECT_EQ(view->TotalSize(), (SizeI{400, 320}));
    EXPECT_EQ(view->ScrollPosition(), (PointI{100, 80}));
    EXPECT_EQ(doc->m_nScrollX, 100);
    EXPECT_EQ(doc->m_nScrollY, 80);
    // With an anchor the point goes to the middle.
    doc->m_ToolState[19] = 200;
    doc->m_ToolState[20] = 160;
    doc->m_fZoom = 8.0f;
    view->OnUpdate(kHintGeometry);
    EXPECT_EQ(view->ScrollPosition(), (PointI{350, 280}));
    // Stretched to the view: no scrolling.
    doc->m_bNoZoom = 1;
    view->OnUpdate(kHintRepaint);
    EXPECT_EQ(view->TotalSize(), (SizeI{0, 0}));
    EXPECT_EQ(view->ScrollPosition(), (PointI{0, 0}));
    host.values.m_nGridGap = -1;
    const QImage stretched = Grab();
    // The client's corners show the canvas corners: the top-left pixel is stored in the last buffer row
    // (blue x * 7, green y * 11, red x * y of the base's pattern), the bottom-right one in row 0.
    EXPECT_EQ(stretched.pixel(0, 0) & 0xFFFFFF, qRgb(0, (79 * 11) & 255, 0) & 0xFFFFFF);
    EXPECT_EQ(stretched.pixel(99, 79) & 0xFFFFFF, qRgb(0, 0, (99 * 7) & 255) & 0xFFFFFF);
}

TEST_F(ViewPaint, OutlineTimerRestsAfterSixTicksAndFollowsTheFocus) {
    MakeScene(20, 10);
    MakeView(80, 60);
    doc->m_bSelection = 1;
    view->StartOutlineTimer(400);
    for (int i = 0; i < 6; ++i) {
        view->OnOutlineTimer();
        ASSERT_TRUE(view->OutlineTimerActive()) << i;
    }
    EXPECT_EQ(view->OutlineTicks(), 6);
    view->OnOutlineTimer();
    EXPECT_FALSE(view->OutlineTimerActive());
    EXPECT_EQ(view->OutlineTicks(), 0);
    EXPECT_EQ(doc->m_bSelSuspended, 1);
    // A busy document's ticks are ignored.
    view->StartOutlineTimer(400);
    doc->m_bBusy = 1;
    view->OnOutlineTimer();
    EXPECT_EQ(view->OutlineTicks(), 0);
    doc->m_bBusy = 0;
    // Losing the focus suspends the selection; regaining it resumes the outline from tick 0.
    view->OnOutlineTimer();
    view->OnKillFocus();
    EXPECT_FALSE(view->OutlineTimerActive());
    EXPECT_EQ(doc->m_bSelection, 0);
    EXPECT_EQ(doc->m_bSelSuspended, 1);
    view->OnSetFocus();
    EXPECT_EQ(doc->m_bSelection, 1);
    EXPECT_EQ(doc->m_bRecompose, 1);
    EXPECT_TRUE(view->OutlineTimerActive());
    EXPECT_EQ(view->OutlineTimerInterval(), 400);
    EXPECT_EQ(view->OutlineTicks(), 0);
    // Without a selection a focus change leaves nothing suspended.
    view->ClearSelection();
    EXPECT_FALSE(view->OutlineTimerActive());
    EXPECT_EQ(doc->m_bSelection, 0);
    EXPECT_EQ(doc->m_ToolState[14], 0);
    const LayerTable& t = doc->m_Layers;
    ASSERT_NE(t.pSelMask, nullptr);
    EXPECT_TRUE(std::all_of(t.pSelMask, t.pSelMask + static_cast<std::size_t>(t.nSelW) * t.nSelH,
                            [](std::uint8_t v) { return v == 1; }));
    view->OnKillFocus();
    EXPECT_EQ(doc->m_bSelSuspended, 0);
    // Closing a polygon makes it the selection and starts the outline.
    doc->m_ToolState[9] = 3;
    doc->m_ToolState[10] = 4;
    view->ClosePolygonSelection(10, 2);
    EXPECT_EQ(doc->m_ToolState[14], 1);
    EXPECT_EQ(doc->m_bSelection, 1);
    EXPECT_TRUE(view->OutlineTimerActive());
    EXPECT_EQ(view->OutlineTimerInterval(), 400);
}

TEST_F(ViewPaint, WheelDoesNotScrollAndProgressShowsPercent) {
    MakeScene(37, 23);
    MakeView(100, 80);
    ShowAt(16.0f, {50, 60});
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(view->ScrollPosition(), (PointI{50, 60}));
    view->OnProgress(37);
    EXPECT_EQ(host.statusText, "37 %");
    ASSERT_FALSE(host.progress.values.empty());
    EXPECT_EQ(host.progress.values.back(), 37);
}

}  // namespace
