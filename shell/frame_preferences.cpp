// The main frame's preferences command: runs the options dialog around the view's outline animation.
#include <QAbstractScrollArea>
#include <QMdiArea>

#include "panels/dlg_options.h"
#include "shell/dornview.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

void CMainFrame::OnPreferences() {
    FrameValues& v = Values();
    const QRect bar = ToolBarRect();
    v.m_nPopupY = bar.top() + bar.height() - bar.height() / 2 + 6;
    // The outline would keep repainting the view behind the dialog.
    CDornView* view = GetActiveImageView();
    const bool outline = view && view->OutlineTimerActive();
    const int interval = outline ? view->OutlineTimerInterval() : 0;
    if (outline) view->StopOutlineTimer();
    CDlg_Options dialog(this, this);
    dialog.OnInitDialog();
    const bool accepted = m_ui.RunModal(dialog) == QDialog::Accepted && dialog.result() == QDialog::Accepted;
    if (outline && GetActiveImageView() == view) view->StartOutlineTimer(interval);
    if (!accepted) return;
    for (CDornView* each : m_pMdiArea->findChildren<CDornView*>()) each->viewport()->update();
}
