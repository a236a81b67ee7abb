/*
 * Gives dialogs helpers that accept a missing frame or control: the main frame supplies fonts,
 * position and message boxes, and without it the fonts are empty, y is 0 and no message is shown.
 * Controls are set with signals blocked, so a dialog's handlers do not answer its own changes.
 */
#include "panels/dlg_support.h"

#include <QDialog>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "document/dorndoc.h"
#include "panels/dlg_filter_params.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace dlg {

DialogFonts FrameFonts(CMainFrame* frame) {
    if (!frame) return {};
    return DialogFonts{&frame->m_fontUI, &frame->m_fontUI2, &frame->m_fontMid};
}

void PlaceUnderToolBar(QDialog& dialog, CMainFrame* frame, int x, int width, int height) {
    const int y = frame ? frame->Values().m_nPopupY : 0;
    dialog.setFixedSize(width, height);
    dialog.move(frame ? frame->PopupToScreen(x, y) : QPoint(x, y));
}

CDornDoc* ActiveDocument(CDornDoc* doc) {
    return doc && doc->HasImage() && doc->Host().HasActiveView(*doc) ? doc : nullptr;
}

void SetTextSilently(QLineEdit* edit, const QString& text) {
    if (!edit) return;
    const QSignalBlocker block(edit);
    edit->setText(text);
}

void SetValueSilently(QSlider* slider, int value) {
    if (!slider) return;
    const QSignalBlocker block(slider);
    slider->setValue(value);
}

// The text is cut before it is parsed, so with maxChars 3 the text "12345" reads 123. A null edit
// reads 0.
int ReadEditInt(const QLineEdit* edit, int maxChars) {
    return edit ? ParseLeadingInt(edit->text().left(maxChars)) : 0;
}

QString RangeMessage(int minimum, int maximum) {
    return QStringLiteral("%1에서 %2 사이의 정수를 입력하세요.").arg(minimum).arg(maximum);
}

QString LengthMessage(int maxChars) {
    return QStringLiteral("%1자 이하로 입력하세요.").arg(maxChars);
}

void ReportRange(CMainFrame* frame, QWidget* parent, int minimum, int maximum) {
    if (frame) frame->Ui().MessageBox(parent, RangeMessage(minimum, maximum), kMbOk);
}

void ReportLength(CMainFrame* frame, QWidget* parent, int maxChars) {
    if (frame) frame->Ui().MessageBox(parent, LengthMessage(maxChars), kMbOk);
}

// m_paused keeps the answer from construction, so the destructor restarts the timer exactly when
// the constructor stopped it, even if the selection changes in between. The document must outlive
// this object, which holds a reference to it.
OutlinePause::OutlinePause(CDornDoc& doc, int restartMs)
    : m_doc(doc), m_ms(restartMs), m_paused(doc.m_bSelection == 1) {
    if (m_paused) m_doc.Host().StopOutlineTimer(m_doc);
}

OutlinePause::~OutlinePause() {
    if (m_paused) m_doc.Host().StartOutlineTimer(m_doc, m_ms);
}

}  // namespace dlg
