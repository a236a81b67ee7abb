/*
 * Turns dialogs into modeless tool windows positioned in main frame coordinates, and keeps each
 * button's icon id and shade style as dynamic properties on the button itself.
 */
#include "panels/option_strip.h"

#include <QAbstractButton>
#include <QVariant>

#include "res/strip_icons.h"
#include "shell/mainfrm.h"

namespace strip {

void MakeStripWindow(QDialog& dialog, CMainFrame* frame, bool withCaption) {
    if (frame) dialog.setParent(frame, dialog.windowFlags());
    Qt::WindowFlags flags = Qt::Tool;
    if (withCaption)
        flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    else
        flags |= Qt::FramelessWindowHint;
    // This replaces the whole flag set, and Qt hides a widget whose flags change, so the owner has
    // to show the dialog afterwards.
    dialog.setWindowFlags(flags);
    dialog.setModal(false);
    if (frame) dialog.setFont(frame->m_fontUI);
}

void PlaceAt(QWidget& strip, CMainFrame* frame, int x, int y) {
    // Popup points are the main frame's client coordinates; a strip is a top-level window.
    strip.move(frame ? frame->mapToGlobal(QPoint(x, y)) : QPoint(x, y));
}

void SetButtonIcon(QWidget* button, int iconId) {
    auto* b = qobject_cast<QAbstractButton*>(button);
    if (!b) return;
    b->setIcon(StripIcon(iconId));
    b->setIconSize(QSize(24, 24));
    b->setProperty("quillIconId", iconId);
    b->update();
}

int ButtonIconId(const QWidget* button) {
    // A button that was never given an icon has no such property, and the invalid QVariant
    // converts to 0.
    return button ? button->property("quillIconId").toInt() : 0;
}

void SetShadeStyle(QWidget* button, int style) {
    if (button) button->setProperty("quillShadeStyle", style);
}

}  // namespace strip
