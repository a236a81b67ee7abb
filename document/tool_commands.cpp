// Tool-mode commands, the tool bar's option groups and status text, the zoom steps, the grid and
// stretch toggles, and the enable rules of the view commands.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/dorndoc.h"
#include "res/command_ids.h"

namespace {

constexpr int kToolText = 1382;
constexpr int kToolColorPicker = 2097;
constexpr int kToolZoom = ID_VIEW_ZOOM_IN;
// Both limits are powers of two, so doubling and halving from 1.0 hits them exactly: 1, 2, 4, 8,
// 16 going up and 1, 0.5, 0.25, 0.125, 0.0625 going down. The plain float comparisons in the zoom
// commands rely on that.
constexpr float kZoomMax = 16.0f;
constexpr float kZoomMin = 0.0625f;
// Through the menus the zoom stops one step earlier.
constexpr float kMenuZoomMin = 0.125f;

// Relies on the free-transform ids being contiguous, since an id placed between these two would
// count as such a tool. Both zoom commands do nothing while one of them is current.
bool IsFreeTransformTool(int tool) {
    return tool >= ID_FREE_TRANSFORM_SIZE && tool <= ID_FREE_TRANSFORM_PERSPECTIVE;
}

// The four point pairs the zoom rescales: drag start, first polygon vertex, rectangle end, circle centre.
constexpr int kZoomedPairs[4] = {6, 9, 11, 2};

}  // namespace

// ---- shared helpers -----------------------------------------------------------------------------------

void CDornDoc::ResetToolState() {
    // -1 means "no point"; ScaleToolPoints and OnZoomOut skip a pair whose first slot holds it.
    // Slots missing from this list keep their values.
    for (int i : {0, 1, 4, 5, 6, 7, 9, 10, 11, 12, 15, 16, 19, 20}) m_ToolState[i] = -1;
    for (int& v : m_rcSelection) v = -1;
    m_bPolyClosed = 1;
}

void CDornDoc::ShowImageInfo() {
    if (!m_pImage) return;
    // The canvas: the engine image of a layered file holds no picture of its own (0 x 0), and it keeps
    // its old size after a resize or turn.
    char text[64];
    std::snprintf(text, sizeof text, "  %dx%dx%d ", m_Layers.nWidth, m_Layers.nHeight, m_Layers.nBpp);
    ShowStatusText(0, text);
    if (ProgressSink* p = Host().Progress()) p->SetProgress(0);
}

// Writes the value twice, to m_nTolerance and to the group, so the two agree after each enabling
// call. Disabling changes only the flag, the caption and the serial; value and range stay as they
// were.
void CDornDoc::SetOptionSlider1(bool enable, std::string_view caption, int value, int min, int max) {
    FrameValues& f = Frame();
    FrameValues::OptionGroup& g = f.m_OptionGroup[0];
    g.enabled = enable;
    // Counted before the early return, so switching the group off also shows up as a change.
    ++f.m_nOptionSerial;
    if (!enable) {
        g.caption = "임계치0";
        return;
    }
    g.caption = std::string(caption);
    f.m_nTolerance = value;
    g.value = value;
    g.min = min;
    g.max = max;
}

// Works like SetOptionSlider1 on the second group, but takes no range: min and max are left
// untouched.
void CDornDoc::SetOptionSlider2(bool enable, std::string_view caption, int value) {
    FrameValues& f = Frame();
    FrameValues::OptionGroup& g = f.m_OptionGroup[1];
    g.enabled = enable;
    ++f.m_nOptionSerial;
    if (!enable) {
        g.caption = "임계치1";
        return;
    }
    g.caption = std::string(caption);
    f.m_nToolValue2 = value;
    g.value = value;
}

void CDornDoc::ShowStatusText(int /*flag*/, std::string_view text) {
    Host().SetStatusText(text);
}

void CDornDoc::InvalidateActiveView() {
    if (Host().HasActiveView(*this)) Host().InvalidateView(*this, true);
}

// ---- tool-mode commands ---------------------------------------------------------------------------------

namespace {

// The common start of a tool command: false when `same` and the tool is already current, or when the
// main frame refuses the tool; otherwise the tool becomes current.
bool SwitchTool(CDornDoc& d, int id, bool same) {
    FrameValues& f = d.Frame();
    // Tools that pass `same` keep their option values when picked again; without this exit a
    // second click on the fill tool would put its tolerance back to 10.
    if (same && f.m_nCurTool == id) return false;
    // The host is asked before m_nCurTool is written, so after a refusal this function has changed
    // nothing and the caller returns before touching the options.
    if (!d.Host().SelectTool(id)) return false;
    f.m_nCurTool = id;
    return true;
}

}  // namespace

// Passes false for `same`, so picking the tool again while it is current still clears slot 0 and
// the option groups.
void CDornDoc::OnSprayTool() {
    if (!SwitchTool(*this, ID_TOOL_SPRAY, false)) return;
    m_ToolState[0] = -1;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
}

void CDornDoc::OnBrushTool() {
    if (!SwitchTool(*this, ID_TOOL_BRUSH, false)) return;
    m_ToolState[0] = -1;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
}

void CDornDoc::OnFillTool() {
    if (!SwitchTool(*this, ID_TOOL_FILL, true)) return;
    SetOptionSlider1(true, "포함한계치", 10, 0, 60);
    // The second value comes from the frame rather than a constant, so the last edge spread is
    // offered again.
    SetOptionSlider2(true, "경계퍼짐", Frame().m_nEdgeSpread);
    ShowStatusText(0, "빈영역채우기");
}

void CDornDoc::OnDropTool() {
    if (!SwitchTool(*this, ID_TOOL_DROP, true)) return;
    SetOptionSlider1(true, "퍼짐정도", 10, 5, 30);
    ShowStatusText(0, "물방울 효과");
}

void CDornDoc::OnEraserTool() {
    if (!SwitchTool(*this, ID_TOOL_ERASER, false)) return;
    m_ToolState[0] = -1;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
    ShowStatusText(0, "영역 지우기");
}

void CDornDoc::OnLineTool() {
    if (!SwitchTool(*this, ID_TOOL_LINE, true)) return;
    m_ToolState[0] = -1;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
}

void CDornDoc::OnPolygonTool() {
    if (!SwitchTool(*this, ID_TOOL_POLYLINE, false)) return;
    m_ToolState[6] = -1;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
}

void CDornDoc::OnCircleTool() {
    if (!SwitchTool(*this, ID_TOOL_CIRCLE, true)) return;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
}

void CDornDoc::OnTextTool() {
    if (!SwitchTool(*this, kToolText, true)) return;
    RefreshView();
    SetOptionSlider1(false);
    SetOptionSlider2(false);
}

void CDornDoc::OnMoveRasterTool() {
    // Tested here and not through `same`, because otherwise the view would take the focus even
    // when the tool is already current.
    if (Frame().m_nCurTool == ID_TOOL_MOVE) return;
    Host().FocusView(*this);
    if (!SwitchTool(*this, ID_TOOL_MOVE, false)) return;
    m_ToolState[15] = -1;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
}

void CDornDoc::OnColorPickTool() {
    if (!SwitchTool(*this, kToolColorPicker, false)) return;
    ShowStatusText(0, "색상추출");
}

// Acts as a toggle: a second call hides the strip and leaves no tool current (-1). It bypasses
// SwitchTool, so the host gets no chance to refuse, and the tool being replaced is kept in
// m_nPrevTool.
void CDornDoc::OnGradientTool() {
    FrameValues& f = Frame();
    if (f.m_nCurTool == ID_TOOL_GRADIENT) {
        Host().ShowStrip(kStripGradient, false);
        f.m_nCurTool = -1;
        Host().ResetToolButtons();
        return;
    }
    f.m_nPrevTool = f.m_nCurTool;
    f.m_nCurTool = ID_TOOL_GRADIENT;
    Host().ResetToolButtons();
    m_bRefLine = 0;
    m_ToolState[6] = -1;
    m_rcRefLine[0] = -1;
    m_rcRefLine[2] = -1;
    const RectI bar = Host().ToolBarRect();
    // A third of the bar's height above its bottom edge: top 0 and bottom 90 give 60.
    f.m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 3;
    Host().ShowStrip(kStripGradient, true);
}

// ---- zoom -----------------------------------------------------------------------------------------------

void CDornDoc::ScaleToolPoints(double factor) {
    for (int i : kZoomedPairs) {
        // Only the first slot of a pair is tested. Scaling an unset pair would turn -1 into -2,
        // which later code would take for a real point.
        if (m_ToolState[i] == -1) continue;
        // The cast drops the fraction, so repeated steps can drift: 15 halved gives 7, and doubled
        // again 14.
        m_ToolState[i] = static_cast<std::int32_t>(m_ToolState[i] * factor);
        m_ToolState[i + 1] = static_cast<std::int32_t>(m_ToolState[i + 1] * factor);
    }
}

void CDornDoc::ZoomInAt(int x, int y) {
    if (m_fZoom >= kZoomMax) return;
    m_fZoom *= 2.0f;
    m_bRecompose = 1;
    ScaleToolPoints(2.0);
    // Zoom, points and these two slots are all set before the views are told, so a view reading
    // them during the update finds matching values. OnZoomIn passes -1, -1 for "no position".
    m_ToolState[19] = x;
    m_ToolState[20] = y;
    Host().UpdateAllViews(*this, kHintGeometry);
}

// Normally this only makes the zoom tool current and leaves the zoom factor alone.
void CDornDoc::OnZoomIn() {
    FrameValues& f = Frame();
    const int tool = f.m_nCurTool;
    if (tool == kToolZoom || IsFreeTransformTool(tool)) return;
    SetOptionSlider1(false);
    SetOptionSlider2(false);
    // Here the zoom changes by one step at once and the tool stays current, so an outline being
    // drawn isn't cut off by a tool switch.
    if (tool == ID_SELECT_FREE || (tool == ID_SELECT_POLYGON && !m_bSelection)) {
        ZoomInAt(-1, -1);
    } else {
        if (!Host().SelectTool(kToolZoom)) return;
        f.m_nCurTool = kToolZoom;
        m_bRecompose = 1;
    }
    Host().FocusView(*this);
}

void CDornDoc::OnZoomOut() {
    FrameValues& f = Frame();
    // The lower limit is tested before halving, so 0.125 may still go to 0.0625, although the menu
    // rule below already disables the command at 0.125.
    if (m_fZoom <= kZoomMin) return;
    const int tool = f.m_nCurTool;
    if (tool == ID_VIEW_ZOOM_OUT || IsFreeTransformTool(tool)) return;
    m_fZoom /= 2.0f;
    m_bRecompose = 1;
    for (int i : kZoomedPairs) {
        if (m_ToolState[i] == -1) continue;
        m_ToolState[i] /= 2;
        m_ToolState[i + 1] /= 2;
    }
    m_ToolState[19] = -1;
    // The views re-lay out without a tool, so no tool reacts to the geometry change.
    f.m_nCurTool = -1;
    Host().UpdateAllViews(*this, kHintGeometry);
    // Must follow the update on every path; a return added in between would leave the document
    // without a tool.
    f.m_nCurTool = tool;
    Host().FocusView(*this);
}

void CDornDoc::OnZoom100() {
    // The points of a drag in progress follow the zoom, as they do for the other zoom steps.
    if (m_fZoom > 0 && m_fZoom != 1.0f) ScaleToolPoints(1.0 / m_fZoom);
    m_ToolState[19] = -1;
    m_fZoom = 1.0f;
    Host().UpdateAllViews(*this, kHintGeometry);
}

void CDornDoc::OnViewStretch() {
    // While this is set, OnUpdateToolCommand disables all three zoom commands.
    m_bNoZoom = m_bNoZoom ? 0 : 1;
    Host().UpdateAllViews(*this, kHintRepaint);
}

void CDornDoc::OnToggleGrid() {
    FrameValues& f = Frame();
    if (f.m_bGridShown) {
        f.m_bGridShown = 0;
        // The sign of the gap mirrors the shown flag while its size is kept: 10 becomes -10 when
        // hidden and 10 again when shown. Using abs gives the right sign even if the two had got
        // out of step.
        f.m_nGridGap = -std::abs(f.m_nGridGap);
    } else {
        f.m_bGridShown = 1;
        f.m_nGridGap = std::abs(f.m_nGridGap);
    }
    InvalidateActiveView();
}

// The return value tells whether the command is handled here, not whether it is enabled. For other
// ids it is false and `ui` stays untouched.
bool CDornDoc::OnUpdateToolCommand(int commandId, CommandUi& ui) {
    switch (commandId) {
        case ID_VIEW_ZOOM_IN:
            ui.enabled = !m_bNoZoom && m_fZoom < kZoomMax;
            return true;
        case ID_VIEW_ZOOM_OUT:
            ui.enabled = !m_bNoZoom && m_fZoom > kMenuZoomMin;
            return true;
        case ID_VIEW_ZOOM_ACTUAL:
            ui.enabled = !m_bNoZoom && m_fZoom != 1.0f;
            return true;
        case ID_LAYER_EFFECT_REMOVE:
            // The chain test must come before the array access, as it keeps an invalid current
            // layer from being used as an index.
            ui.enabled = m_pImage && IsLayerInChain(m_nCurLayer) && m_Layers.rec[m_nCurLayer].bEffect != 0;
            return true;
        case ID_SELECT_RECT:
        case ID_SELECT_FREE:
        case ID_SELECT_MAGIC_WAND:
        case ID_SELECT_POLYGON:
            ui.enabled = m_pImage != nullptr;
            return true;
        case ID_SELECT_INVERT:
            ui.enabled = m_pImage != nullptr && m_bSelection == 1;
            return true;
        case ID_SELECT_CLEAR:
        case ID_LAYER_MERGE_DOWN:
        case ID_LAYER_MERGE_UP:
            // Enabled without any condition, even with no image loaded, so the handlers have to
            // check the state themselves.
            ui.enabled = true;
            return true;
        default:
            return false;
    }
}
