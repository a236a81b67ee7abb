/*
 * Paints a flat button from six stored colours, and a label that shows its parent behind it. The
 * colour setters only store values and ask for a repaint; paintEvent picks the look from the
 * button's state. The mouse handlers keep m_bHover, which the painting reads, and hand each event
 * on to QAbstractButton.
 */
#include "shell/colour_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QColor ToColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Top-left and bottom-right lines of a one-pixel frame.
void Frame1(QPainter& p, const QRect& r, COLORREF tl, COLORREF br) {
    p.setPen(ToColor(tl));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    // Drawn second, so this colour takes the corners both pairs of lines share, top right and
    // bottom left.
    p.setPen(ToColor(br));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

}  // namespace

CHoverColorButton::CHoverColorButton(QWidget* parent) : QAbstractButton(parent) {
    // Without tracking, Qt sends move events only while a mouse button is held, and the hover look
    // would not start on entering.
    setMouseTracking(true);
    m_bHover = false;
}

bool CHoverColorButton::SetColors(COLORREF face, COLORREF text, COLORREF light, COLORREF dark,
                                  COLORREF disabled, COLORREF hover) {
    m_crFace = face, m_crText = text, m_crLight = light, m_crDark = dark, m_crDisabled = disabled;
    m_crHover = hover;
    update();
    return true;
}

bool CHoverColorButton::SetFaceColor(COLORREF colour) {
    m_crFace = m_crHover = colour;
    // Red and blue change places in the inversion: a face of RGB(255, 0, 0) gives the text
    // RGB(255, 255, 0).
    m_crText = RGB(255 - GetBValue(colour), 255 - GetGValue(colour), 255 - GetRValue(colour));
    m_crLight = RGB(200, 200, 200);
    m_crDark = RGB(100, 100, 100);
    // The colour value 100, as it always was: red 100, green 0, blue 0.
    m_crDisabled = 100;
    update();
    return true;
}

void CHoverColorButton::SetTipText(const QString& text, bool activate) {
    setToolTip(activate ? text : QString());
}

void CHoverColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, ToColor(m_crFace));
    const QString label = text();
    if (!isEnabled()) {
        p.fillRect(r, ToColor(m_crDisabled));
        p.setPen(QColor(128, 128, 128));
        p.drawText(r, Qt::AlignCenter, label);
        Frame1(p, r, m_crLight, m_crDark);
        return;
    }
    if (isDown()) {
        p.setPen(ToColor(m_crText));
        // The label shifted by one pixel and the exchanged edge colours make the button look sunk.
        p.drawText(r.translated(1, 1), Qt::AlignCenter, label);
        Frame1(p, r, m_crDark, m_crLight);
        return;
    }
    if (m_bHover) p.fillRect(r, ToColor(m_crHover));
    p.setPen(ToColor(m_crText));
    p.drawText(r, Qt::AlignCenter, label);
    Frame1(p, r, m_crLight, m_crDark);
}

void CHoverColorButton::mouseMoveEvent(QMouseEvent* event) {
    m_bTracking = true;
    if (!m_bHover) {
        m_bHover = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CHoverColorButton::leaveEvent(QEvent* event) {
    m_bTracking = false;
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

CTransparentStatic::CTransparentStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground, true);
}

void CTransparentStatic::SetWindowText(const QString& text) {
    setText(text);
    // geometry() is in the parent's coordinates, so the parent repaints just the area under the
    // label.
    if (QWidget* parent = parentWidget()) parent->repaint(geometry());
}
