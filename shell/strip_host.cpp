/*
 * Connects the frame's tools with its option strips, which the frame holds through pointers that
 * stay null until a strip is made. Tool switches ask whether the shown path strip lets a tool
 * through, then hide or reset strips and press the matching button. Documents reach the strips by
 * kind number: asking and hiding never create a strip, while showing creates a missing one first.
 * No state is kept here; what is on screen is read from the widgets each time.
 */
#include "shell/strip_host.h"

#include "document/document_host.h"
#include "panels/dlg_anchor_line.h"
#include "panels/dlg_face_trans.h"
#include "panels/dlg_free_transform.h"
#include "panels/dlg_gradient_bucket.h"
#include "panels/dlg_rotate_angle.h"
#include "panels/dlg_simpixel.h"
#include "res/command_ids.h"
#include "shell/mainfrm.h"

namespace {

// The cast gives null both for a strip not made yet and for a widget of another class, so callers
// need only one test.
CDlg_AnchorLine* PathStrip(CMainFrame& frame) {
    return qobject_cast<CDlg_AnchorLine*>(frame.m_pDlgAnchorLine.data());
}

// Qt's isVisible() is also false while a parent window is hidden, so this means really on screen,
// not merely opened.
bool PathStripShown(CMainFrame& frame) {
    CDlg_AnchorLine* s = PathStrip(frame);
    return s && s->isVisible();
}

bool IsPathStripTool(int id) {
    switch (id) {
        case ID_PATH_MAKE:
        case ID_PATH_MOVE_ANCHOR:
        case ID_PATH_ADD_ANCHOR:
        case ID_PATH_REMOVE_ANCHOR:
        case ID_GUIDE_POINT_TOOL4:
            return true;
        default:
            return false;
    }
}

// Null stands for an unknown kind as well as a strip not made yet.
QWidget* StripOf(CMainFrame& frame, int kind) {
    switch (kind) {
        case kStripAnchorLine:
            return frame.m_pDlgAnchorLine.data();
        case kStripGradient:
            return frame.m_pDlgGradient.data();
        case kStripColourRange:
            return frame.m_pDlgSimPixel.data();
        case kStripFreeTransform:
            return frame.m_pDlgFreeTransform.data();
        case kStripRotateAngle:
            return frame.m_pDlgRotateAngle.data();
        case kStripFaceTrans:
            return frame.m_pDlgFaceTrans.data();
        default:
            return nullptr;
    }
}

}  // namespace

bool StripsAllowTool(CMainFrame& frame, int id) {
    if (!PathStripShown(frame)) return true;
    return IsPathStripTool(id) || id == ID_SELECT_POLYGON || id == ID_VIEW_ZOOM_IN || id == ID_VIEW_ZOOM_OUT;
}

void ResetStripsForTool(CMainFrame& frame, int id) {
    // The polygon selection is missing here although StripsAllowTool lets it through, so choosing
    // it hides the path strip.
    const bool keepsPath = IsPathStripTool(id) || id == ID_VIEW_ZOOM_IN || id == ID_VIEW_ZOOM_OUT;
    if (CDlg_AnchorLine* s = PathStrip(frame); s && s->isVisible() && !keepsPath) s->hide();
    if (QWidget* g = frame.m_pDlgGradient.data(); g && g->isVisible()) g->hide();
    // Has to follow the hiding above: a path strip that was just hidden is no longer visible and
    // is skipped.
    if (CDlg_AnchorLine* s = PathStrip(frame); s && s->isVisible()) s->ReleaseToolButtons();
}

void PressStripToolButton(CMainFrame& frame, int id) {
    if (CDlg_AnchorLine* s = PathStrip(frame); s && s->isVisible()) s->SetToolPressed(id);
}

bool IsStripShown(CMainFrame& frame, int kind) {
    QWidget* s = StripOf(frame, kind);
    return s && s->isVisible();
}

void ShowStripOf(CMainFrame& frame, int kind, bool show) {
    if (!show) {
        // Hiding a strip that was never made does nothing and does not create it.
        if (QWidget* s = StripOf(frame, kind)) s->hide();
        return;
    }
    switch (kind) {
        case kStripAnchorLine:
            if (!PathStrip(frame)) CDlg_AnchorLine::CreateAtStartup(frame);
            // Looks the strip up again instead of using a returned pointer, so this relies on
            // CreateAtStartup having stored the new strip in the frame; the cases below use the
            // pointer they get back.
            PathStrip(frame)->ShowAtPopup();
            break;
        case kStripGradient: {
            auto* g = qobject_cast<CDlg_GradientBucket*>(frame.m_pDlgGradient.data());
            if (!g) g = CDlg_GradientBucket::CreateAtStartup(frame);
            g->ShowAtPopup();
            break;
        }
        case kStripColourRange:
            CDlg_Find_SimPixelArea::Open(frame);
            break;
        case kStripFreeTransform: {
            auto* s = qobject_cast<CDlg_FreeTransform*>(frame.m_pDlgFreeTransform.data());
            if (!s) s = CDlg_FreeTransform::CreateAtStartup(frame);
            s->ShowAtPopup();
            break;
        }
        case kStripRotateAngle: {
            auto* s = qobject_cast<CDlg_RotateAngle*>(frame.m_pDlgRotateAngle.data());
            if (!s) s = CDlg_RotateAngle::CreateAtStartup(frame);
            s->ShowAtPopup();
            break;
        }
        case kStripFaceTrans: {
            auto* s = qobject_cast<CDlg_FaceTrans*>(frame.m_pDlgFaceTrans.data());
            if (!s) s = CDlg_FaceTrans::CreateAtStartup(frame);
            s->ShowAtPopup();
            break;
        }
        default:
            break;
    }
}
