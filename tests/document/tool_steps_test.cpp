// The drag steps of the painting tools copy between the layer, the work image and snapshot A only the
// rectangles they change: random strokes of every tool, at several zooms and depths, with and without a
// selection, leave byte for byte what steps copying whole layers leave, step by step, through the
// release, its history entry and its undo.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/rand15.h"
#include "res/command_ids.h"
#include "tests/document/doc_fixture.h"

namespace {

struct Scene {
    int bpp;
    int width, height;
    float zoom;
    bool selection;
    int kind;  // kind of the painted layer
};

struct ToolCase {
    int tool;
    int width;  // brush width
    int tip;
};

// Everything a step may write: the painted layer, its snapshot A and the work image (whole buffers,
// row padding included), the layer's place, the history position and the engine's generator.
struct State {
    std::vector<std::uint8_t> bits, trans, snapBits, snapTrans, workBits, workTrans;
    int x = 0, y = 0, w = 0, h = 0, undoPos = 0, painted = 0;
    std::uint32_t rand = 0;
    bool operator==(const State&) const = default;
};

State Capture(const CDornDoc& d) {
    const LayerRecord& r = d.m_Layers.rec[d.m_nCurLayer];
    const LayerRecord& s = d.m_SnapA.rec[d.m_nCurLayer];
    State out;
    out.bits = Bytes(r.pBits, r.nBitsSize);
    out.trans = Bytes(r.pTrans, r.nPlaneSize);
    out.snapBits = Bytes(s.pBits, s.nBitsSize);
    out.snapTrans = Bytes(s.pTrans, s.nPlaneSize);
    out.workBits = Bytes(d.m_Layers.pWorkBits, d.m_Layers.nWorkSize);
    out.workTrans = Bytes(d.m_Layers.pWorkTrans, d.m_nWorkPlaneSize);
    out.x = r.x;
    out.y = r.y;
    out.w = r.nWidth;
    out.h = r.nHeight;
    out.undoPos = d.m_nUndoPos;
    out.painted = r.bPainted;
    out.rand = EngineRand().State();
    return out;
}

// A document whose current layer holds random colours and transparency (a third of it clear), with a
// random selection of blocks when asked, committed as the opened state.
std::unique_ptr<CDornDoc> MakeDoc(FakeHost& host, const Scene& s) {
    auto doc = std::make_unique<CDornDoc>(&host);
    EXPECT_TRUE(doc->CreateBlankImage(s.width, s.height, s.bpp, 0));
    EXPECT_TRUE(doc->AddLayer(doc->LastLayer()));
    doc->m_nCurLayer = doc->LastLayer();
    LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    r.nKind = static_cast<std::uint8_t>(s.kind);
    Rand15 g(11);
    for (std::int64_t k = 0; k < r.nBitsSize; ++k) r.pBits[k] = static_cast<std::uint8_t>(g.Next());
    for (std::int64_t k = 0; k < r.nPlaneSize; ++k)
        r.pTrans[k] = g.Next() % 3 == 0 ? 0 : static_cast<std::uint8_t>(g.Next());
    LayerTable& t = doc->m_Layers;
    if (s.selection) {
        doc->RebaseSelectionMask();
        EXPECT_NE(t.pSelMask, nullptr);
        doc->m_bSelection = 1;
        for (int y = 0; y < t.nSelH; ++y)
            for (int x = 0; x < t.nSelW; ++x)
                t.pSelMask[static_cast<std::size_t>(y) * t.nSelW + x] = ((x / 5 + y / 4) % 3) != 0 ? 1 : 0;
    }
    doc->m_fZoom = s.zoom;
    doc->StoreCommittedSnapshotAll();
    doc->PushUndo("setup", kUndoPixels, -1);
    // As after the view's paint.
    doc->m_bRecompose = 0;
    host.Clear();
    return doc;
}

// One stroke with the given points (view points); the states after the press, every step, the release
// and an undo, and the host's calls.
std::vector<State> RunStroke(const Scene& s, const ToolCase& c, const std::vector<PointI>& pts, bool rects,
                             std::vector<std::string>& calls, int& byRect) {
    FakeHost host;
    std::unique_ptr<CDornDoc> doc = MakeDoc(host, s);
    CDornDoc& d = *doc;
    host.values.m_nCurTool = c.tool;
    host.values.m_nBrushWidth = c.width;
    host.values.m_nBrushTip = c.tip;
    host.values.m_clrFore = RGB(200, 40, 90);
    CDornDoc::s_bStepRectangles = rects;
    EngineRand().Seed(5);
    std::vector<State> out;
    EXPECT_TRUE(d.ToolButtonDown(c.tool, pts.front().x, pts.front().y));
    out.push_back(Capture(d));
    for (std::size_t i = 1; i < pts.size(); ++i) {
        EXPECT_TRUE(d.ToolDragStep(c.tool, pts[i].x, pts[i].y));
        byRect += d.m_bStepRepaintedByRect ? 1 : 0;
        d.m_bRecompose = 0;
        out.push_back(Capture(d));
    }
    EXPECT_TRUE(d.ToolButtonUp(c.tool, pts.back().x, pts.back().y));
    out.push_back(Capture(d));
    d.OnEditUndo();
    out.push_back(Capture(d));
    CDornDoc::s_bStepRectangles = true;
    // A repaint of a rectangle of the current layer and a repaint of that whole layer are the same
    // request here: only their order among the other calls counts.
    calls.clear();
    for (const std::string& call : host.calls)
        calls.push_back(call.starts_with("InvalidateView") || call == "UpdateAllViews 1026" ? "repaint"
                                                                                            : call);
    return out;
}

TEST(ToolStepRects, StrokesLeaveTheBytesOfWholeLayerSteps) {
    const Scene scenes[] = {
        {24, 37, 29, 1.0f, false, kLayerImage},  {24, 37, 29, 1.0f, true, kLayerImage},
        {24, 41, 23, 0.5f, false, kLayerImage},  {24, 41, 23, 2.0f, true, kLayerImage},
        {8, 33, 27, 1.0f, false, kLayerImage},   {8, 33, 27, 2.0f, true, kLayerImage},
        {4, 29, 19, 1.0f, true, kLayerImage},    {1, 31, 17, 1.0f, false, kLayerImage},
        {24, 35, 25, 1.0f, true, kLayerMeasure},
    };
    const ToolCase tools[] = {
        {ID_TOOL_BRUSH, 1, 0},  {ID_TOOL_BRUSH, 4, 1},  {ID_TOOL_BRUSH, 30, 1},   {ID_TOOL_ERASER, 3, 1},
        {ID_TOOL_ERASER, 1, 0}, {ID_TOOL_SPRAY, 5, 0},  {ID_TOOL_DROP, 3, 0},     {ID_TOOL_DROP, 30, 0},
        {ID_TOOL_LINE, 2, 1},   {ID_TOOL_CIRCLE, 3, 1}, {ID_TOOL_GRADIENT, 1, 0}, {ID_TOOL_POLYLINE, 3, 1},
    };
    Rand15 g(3);
    for (const Scene& s : scenes) {
        for (const ToolCase& c : tools) {
            // Points mostly inside the view of the picture, a few beyond it (the layer grows).
            const int vw = static_cast<int>(s.width * s.zoom), vh = static_cast<int>(s.height * s.zoom);
            std::vector<PointI> pts;
            for (int i = 0; i < 9; ++i) {
                const bool outside = g.Next() % 8 == 0;
                const int margin = outside ? 12 : 0;
                pts.push_back(
                    PointI{g.Next() % (vw + 2 * margin) - margin, g.Next() % (vh + 2 * margin) - margin});
            }
            std::vector<std::string> fastCalls, wholeCalls;
            int byRect = 0, unused = 0;
            const std::vector<State> fast = RunStroke(s, c, pts, true, fastCalls, byRect);
            const std::vector<State> whole = RunStroke(s, c, pts, false, wholeCalls, unused);
            // The drag steps that changed pixels without growing the layer copied rectangles.
            if (c.tool != ID_TOOL_POLYLINE) {
                EXPECT_GT(byRect, 0) << "tool " << c.tool;
            }
            ASSERT_EQ(fast.size(), whole.size());
            for (std::size_t i = 0; i < fast.size(); ++i)
                EXPECT_TRUE(fast[i] == whole[i])
                    << "bpp " << s.bpp << " zoom " << s.zoom << " selection " << s.selection << " kind "
                    << s.kind << " tool " << c.tool << " width " << c.width << " state " << i;
            EXPECT_EQ(fastCalls, wholeCalls) << "tool " << c.tool;
        }
    }
}

// The stroke's steps copy rectangles only once the press has restored snapshot A; a stroke that does
// not grow the layer knows the canvas rectangle it changed.
TEST(ToolStepRects, StepsAskForTheRectangleTheyChanged) {
    FakeHost host;
    std::unique_ptr<CDornDoc> doc = MakeDoc(host, Scene{24, 40, 30, 1.0f, false, kLayerImage});
    CDornDoc& d = *doc;
    host.values.m_nCurTool = ID_TOOL_BRUSH;
    host.values.m_nBrushWidth = 3;
    ASSERT_TRUE(d.ToolButtonDown(ID_TOOL_BRUSH, 10, 10));
    ASSERT_TRUE(d.ToolDragStep(ID_TOOL_BRUSH, 14, 12));
    EXPECT_TRUE(d.m_bStepRepaintedByRect);
    // The segment (10, 10) - (14, 12) with the stamp's reach of 5 pixels, in canvas pixels.
    const RectI r = d.m_rcStepChanged;
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_LE(r.left, 10 - 3);
    EXPECT_GE(r.right, 14 + 3);
    EXPECT_LE(r.top, 10 - 3);
    EXPECT_GE(r.bottom, 12 + 3);
    EXPECT_LE(r.Width(), 4 + 2 * 5 + 1);
    EXPECT_LE(r.Height(), 2 + 2 * 5 + 1);
    ASSERT_TRUE(d.ToolDragStep(ID_TOOL_BRUSH, 20, 20));
    const RectI stroke = d.StrokeChangedCanvasRect();
    EXPECT_LE(stroke.left, 10 - 3);
    EXPECT_GE(stroke.right, 20 + 3);
    // A step that grows the layer repaints the whole view.
    ASSERT_TRUE(d.ToolDragStep(ID_TOOL_BRUSH, 45, 20));
    EXPECT_FALSE(d.m_bStepRepaintedByRect);
    EXPECT_TRUE(d.ToolButtonUp(ID_TOOL_BRUSH, 45, 20));
}

}  // namespace
