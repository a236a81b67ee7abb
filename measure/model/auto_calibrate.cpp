// Automatic calibration and straightening: the strongest straight lines of the image layer from a
// weighted line vote, the spacing of a scale's ticks beside them, and the two commands built on them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"
#include "measure/model/hough_vote.h"

namespace {

constexpr const char* kMsgNoImageLayer = "측정영상레이어를 발견할 수 없습니다.";
constexpr const char* kMsgNoBackground = "배경 이미지를 발견 못함";
constexpr const char* kMsgTooDarkCalib = "Too Dark Image. (Current Gray %d)";
constexpr const char* kMsgTooDarkStraighten = "너무 어두운 영상임. 조명 조정 후에 재실행 바람 (현명암 %d)";
constexpr const char* kStepAutoCalib = "자동기준설정 이미지";
constexpr const char* kStepStraighten = "영상 바로 세우기";

constexpr int kTickSampleRows = 1500;  // rows (or columns) of the scale that are sampled
constexpr int kTickSideOffset = 15;    // the two sampling lines lie this far either side of the segment

std::string FormatGrey(const char* pattern, int g) {
    std::string s(pattern);
    const auto at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(g));
    return s;
}

constexpr COLORREF kStrongest = RGB(255, 50, 50);
constexpr COLORREF kOtherLines = RGB(50, 255, 50);
constexpr COLORREF kTickDab = RGB(0, 0, 255);
constexpr COLORREF kGapLine = RGB(255, 50, 50);
constexpr COLORREF kGapSide = RGB(155, 10, 10);
constexpr COLORREF kGapCross = RGB(0, 100, 0);

}  // namespace

bool CDornDoc::DetectReferenceLines(bool axisOnly, bool rotate, PointI start[8], PointI end[8], bool keep) {
    m_nRefLines = 0;
    m_dRefTurnAngle = 0.0;
    for (ReferenceLine& l : m_RefLines) l = ReferenceLine{};
    const int layer = FindImageLayer();
    if (!m_pImage || !IsLayerInChain(layer)) {
        Host().MessageBox(kMsgNoBackground);
        return false;
    }
    SelectLayer(layer);

    HoughAccumulator acc;
    HoughVoteLayer(acc, *m_pImage, m_Layers, layer, axisOnly, true, Host().Progress());

    // The eight strongest cells: a cell enters before the first entry it beats strictly, so of equal
    // weights the one met first (smaller theta, then smaller rho) ranks higher.
    struct Pick {
        int theta = 0, rho = 0;
        float weight = 0.0f;
        HoughCell cell;
    };
    Pick top[8];
    const auto consider = [&](int theta) {
        for (int rho = -acc.D; rho <= acc.D; ++rho) {
            const HoughCell& c = acc.At(theta, rho);
            for (int k = 0; k < 8; ++k) {
                if (c.weight > top[k].weight) {
                    for (int m = 7; m > k; --m) top[m] = top[m - 1];
                    top[k] = Pick{theta, rho, c.weight, c};
                    break;
                }
            }
        }
    };
    if (axisOnly) {
        consider(-90);
        consider(0);
    } else {
        for (int theta = -90; theta <= 90; ++theta) consider(theta);
    }
    acc.cells = {};

    for (int k = 0; k < 8; ++k) {
        ReferenceLine& line = m_RefLines[k];
        const Pick& p = top[k];
        if (p.weight <= 0.0f) break;
        const double c = std::cos(p.theta * kHoughDegToRad), s = std::sin(p.theta * kHoughDegToRad);
        const int lo = p.cell.lo, hi = p.cell.hi;
        if (p.theta != 0) {
            line.start = PointI{lo, static_cast<int>((p.rho - c * lo) / s)};
            line.end = PointI{hi, static_cast<int>((p.rho - c * hi) / s)};
        } else {
            line.start = PointI{static_cast<int>((p.rho - s * lo) / c), lo};
            line.end = PointI{static_cast<int>((p.rho - s * hi) / c), hi};
        }
        line.theta = p.theta;
        line.rho = p.rho;
        line.weight = p.weight;
        ++m_nRefLines;
    }
    for (int k = 0; k < 8; ++k) {
        if (start) start[k] = m_RefLines[k].start;
        if (end) end[k] = m_RefLines[k].end;
    }

    if (axisOnly && m_nRefLines > 0 && LoadLayerToWorkImage(layer)) {
        for (int k = 0; k < m_nRefLines; ++k) {
            const ReferenceLine& l = m_RefLines[k];
            m_pImage->DrawLine(0, 0, l.start.x, l.start.y, l.end.x, l.end.y,
                               k == 0 ? kStrongest : kOtherLines, 1, m_Layers, layer, 0, 0, 1.0);
        }
        StoreWorkImageToLayer(layer, false);
    }
    if (!keep) RestoreCommittedSnapshot(false, layer);
    if (rotate && m_nRefLines > 0) {
        // -(90 - theta) lies in -180 .. 0; a half turn more gives the same line orientation, so a line
        // is never turned by more than a quarter and a horizontal one at -90 is left as it is.
        double angle = -(90.0 - m_RefLines[0].theta);
        if (angle < -90.0) angle += 180.0;
        if (angle != 0.0 && ApplyCanvasRotation(angle, -1)) m_dRefTurnAngle = angle;
    }
    InvalidateActiveView();
    return true;
}

namespace {

// Reads one sample beside a segment: along y (column `at`, row i) or along x (row `at`, column i).
struct TickReader {
    const Plaxon& image;
    const LayerTable& table;
    int layer;
    bool alongX;
    bool Dark(int at, int i) const {
        const int x = alongX ? i : at, y = alongX ? at : i;
        if (Plaxon::GetLayerTrans(table, layer, x, y) != 255) return false;
        const QuadColor q = image.GetLayerPixelColor(table, layer, x, y);
        return (QuadRed(q) + QuadGreen(q) + QuadBlue(q)) / 3 < 230;
    }
};

}  // namespace

// The shared body of MeasureTickSpacingY (alongX false) and MeasureTickSpacingX, written for y: `a` is
// the sampled coordinate, `b` the one across.
static int TickSpacing(CDornDoc& d, bool alongX, int x1, int y1, int x2, int y2) {
    const int layer = d.FindImageLayer();
    if (!d.m_pImage || !d.IsLayerInChain(layer)) return 0;
    const LayerRecord& r = d.m_Layers.rec[layer];
    int a1 = alongX ? x1 : y1, b1 = alongX ? y1 : x1;
    int a2 = alongX ? x2 : y2, b2 = alongX ? y2 : x2;
    if (a2 < a1) std::swap(a1, a2), std::swap(b1, b2);
    const int across = alongX ? r.nHeight : r.nWidth;
    const int along = alongX ? r.nWidth : r.nHeight;
    if (across <= 0 || along <= 0) return 0;
    const int sideHi = std::clamp(b1 + kTickSideOffset, 0, across - 1);
    const int sideLo = std::clamp(b1 - kTickSideOffset, 0, across - 1);
    // Only positions inside the layer and below the sampled length are read; the rest count as light.
    const int first = std::max(a1, 0);
    const int last = std::min({a2, kTickSampleRows - 1, along - 1});
    if (last < first) return 0;

    const TickReader reader{*d.m_pImage, d.m_Layers, layer, alongX};
    std::vector<std::uint8_t> hiSamples(kTickSampleRows, 0), loSamples(kTickSampleRows, 0);
    int hiDark = 0, loDark = 0;
    for (int i = first; i <= last; ++i) {
        hiSamples[i] = reader.Dark(sideHi, i);
        loSamples[i] = reader.Dark(sideLo, i);
        hiDark += hiSamples[i];
        loDark += loSamples[i];
    }
    // The side with more dark samples; the lower coordinate (left, or below) on a tie.
    const bool useHi = hiDark > loDark;
    std::vector<std::uint8_t>& s = useHi ? hiSamples : loSamples;
    const int line = useHi ? sideHi : sideLo;
    const auto dark = [&](int i) { return i >= first && i <= last && s[static_cast<std::size_t>(i)] != 0; };

    std::vector<std::uint8_t> tick(kTickSampleRows, 0);
    std::vector<int> tickAt;
    for (int j = first; j + 2 <= last; ++j) {
        if (dark(j) && dark(j + 1) && dark(j + 2)) {
            tick[static_cast<std::size_t>(j + 1)] = 1;
            tickAt.push_back(j + 1);
            s[static_cast<std::size_t>(j)] = 0;
            s[static_cast<std::size_t>(j + 2)] = 0;
        }
    }

    // Gaps: the non-tick samples between two ticks, with the position of the tick that closes each.
    struct Gap {
        int count;
        int at;
    };
    std::vector<Gap> gaps;
    int count = 0;
    bool seenTick = false;
    for (int i = first; i <= last; ++i) {
        if (tick[static_cast<std::size_t>(i)]) {
            if (seenTick) gaps.push_back(Gap{count, i});
            seenTick = true;
            count = 0;
        } else {
            ++count;
        }
    }
    std::vector<Gap> sorted = gaps;
    for (std::size_t p = 0; p < sorted.size(); ++p) {
        std::size_t best = p;
        for (std::size_t q = p + 1; q < sorted.size(); ++q)
            if (sorted[q].count > sorted[best].count) best = q;
        std::swap(sorted[p], sorted[best]);
    }
    const int middle = sorted.empty() ? -1 : sorted[sorted.size() / 2].count;

    // What was found is drawn on the image layer for the user to check.
    if (d.LoadLayerToWorkImage(layer)) {
        Plaxon& img = *d.m_pImage;
        LayerTable& t = d.m_Layers;
        const auto seg = [&](int aFrom, int bFrom, int aTo, int bTo, COLORREF colour, int width) {
            if (alongX)
                img.DrawLine(0, 0, aFrom, bFrom, aTo, bTo, colour, width, t, layer, 0, 0, 1.0);
            else
                img.DrawLine(0, 0, bFrom, aFrom, bTo, aTo, colour, width, t, layer, 0, 0, 1.0);
        };
        for (int at : tickAt) {
            if (alongX)
                img.PaintSoftBrush(0, at, line, kTickDab, 2, t, layer, 0);
            else
                img.PaintSoftBrush(0, line, at, kTickDab, 2, t, layer, 0);
        }
        int spanFrom = -1, spanTo = -1;
        for (const Gap& g : gaps) {
            if (g.count != middle) continue;
            const int from = g.at - g.count, to = g.at;
            seg(from, line, to, line, kGapLine, 2);
            seg(from, line - 40, to, line - 40, kGapSide, 1);
            seg(from, line + 40, to, line + 40, kGapSide, 1);
            seg(from, line - 60, from, line + 60, kGapCross, 1);
            seg(to, line - 60, to, line + 60, kGapCross, 1);
            if (spanFrom < 0 || from < spanFrom) spanFrom = from;
            spanTo = std::max(spanTo, to);
        }
        if (spanFrom >= 0) {
            seg(spanFrom, line - 60, spanTo, line - 60, kGapCross, 1);
            seg(spanFrom, line + 60, spanTo, line + 60, kGapCross, 1);
        }
        d.StoreWorkImageToLayer(layer, false);
    }
    // The spacing is the distance between tick centres: the samples of a gap and the closing tick.
    return middle < 0 ? 0 : middle + 1;
}

int CDornDoc::MeasureTickSpacingY(int x1, int y1, int x2, int y2) {
    return TickSpacing(*this, false, x1, y1, x2, y2);
}

int CDornDoc::MeasureTickSpacingX(int x1, int y1, int x2, int y2) {
    return TickSpacing(*this, true, x1, y1, x2, y2);
}

void CDornDoc::OnAutoCalibrate() {
    const int image = FindImageLayer();
    if (!m_pImage || !IsLayerInChain(image)) {
        Host().MessageBox(kMsgNoImageLayer);
        return;
    }
    SelectLayer(image);
    Host().BeginWaitCursor();
    const int g = m_pImage->MeanBrightness(m_Layers, image);
    if (g <= 129) {
        Host().EndWaitCursor();
        Host().MessageBox(FormatGrey(kMsgTooDarkCalib, g));
        return;
    }
    // Every layer goes into the current history level first: the step below is taken back whole.
    SaveAllLayersToUndo();
    PointI start[8], end[8];
    {
        layer_rebuild::BusyScope busy(m_bBusy);
        ApplyBrightnessContrast(250 - g, 128);
        DetectReferenceLines(false, true, start, end, true);
        if (IsLayerInChain(m_nCurLayer)) {
            LayerRecord& r = m_Layers.rec[m_nCurLayer];
            r.x = (r.nWidth - m_Layers.nWidth) / 2;
            r.y = (r.nHeight - m_Layers.nHeight) / 2;
        }
        DetectReferenceLines(true, false, start, end, true);
    }
    int spacing = 0;
    for (int k = 0; k < m_nRefLines && spacing == 0; ++k) {
        const PointI a = start[k], b = end[k];
        spacing = std::abs(a.y - b.y) < std::abs(a.x - b.x) ? MeasureTickSpacingX(a.x, a.y, b.x, b.y)
                                                            : MeasureTickSpacingY(a.x, a.y, b.x, b.y);
    }
    Host().EndWaitCursor();
    m_bCalibDrag = 1;
    m_nCalibDragDx = spacing;
    m_nCalibDragDy = 0;
    PushUndo(kStepAutoCalib, kUndoWholePicture, -1);
    const int answer = OnMeasureCalibrate();
    OnEditUndo();
    if (!IsLayerInChain(FindMeasureLayer())) AddMeasureLayer();
    // The undo brought back labels drawn at the old scale.
    if (answer == kIdOk) RecomputeAllMeasurements();
    const int back = FindImageLayer();
    if (IsLayerInChain(back)) SelectLayer(back);
    InvalidateActiveView();
}

void CDornDoc::OnStraightenImage() {
    const int image = FindImageLayer();
    if (!m_pImage || !IsLayerInChain(image)) {
        Host().MessageBox(kMsgNoImageLayer);
        return;
    }
    SelectLayer(image);
    const int g = m_pImage->MeanBrightness(m_Layers, image);
    if (g < 130) {
        Host().MessageBox(FormatGrey(kMsgTooDarkStraighten, g));
        return;
    }
    Host().BeginWaitCursor();
    StoreCommittedSnapshot(image);
    SaveAllLayersToUndo();
    {
        layer_rebuild::BusyScope busy(m_bBusy);
        ApplyBrightnessContrast(250 - g, 128);
        PointI start[8], end[8];
        DetectReferenceLines(false, true, start, end, false);
    }
    Host().EndWaitCursor();
    // The turn is a whole-picture step, so undo brings every layer back at its old size.
    if (m_dRefTurnAngle != 0.0) {
        m_dRotateAngle = m_dRefTurnAngle;
        PushUndo(kStepStraighten, kUndoWholePicture, -1);
    }
}
