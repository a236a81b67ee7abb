// A colour swatch button with hover colour and pressed look, and a label drawn without background.
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>

#include "platform/core/colour.h"

class CHoverColorButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit CHoverColorButton(QWidget* parent = nullptr);

    // Face, text, light edge, dark edge, disabled face and hover face; repaints. Returns true.
    bool SetColors(COLORREF face, COLORREF text, COLORREF light, COLORREF dark, COLORREF disabled,
                   COLORREF hover);
    // One colour: face and hover; text its complement with red and blue exchanged; edges 200 and 100;
    // the disabled face the colour value 100 (dark red). Returns true.
    bool SetFaceColor(COLORREF colour);
    void SetTipText(const QString& text, bool activate = true);

    COLORREF m_crFace = RGB(192, 192, 192), m_crLight = RGB(200, 200, 200), m_crDark = RGB(100, 100, 100),
             m_crText = 0, m_crDisabled = 100, m_crHover = RGB(192, 192, 192);
    bool m_bHover = false;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool m_bTracking = false;
};

// A text label without background; changing its text repaints the parent's area under it at once.
class CTransparentStatic : public QLabel {
    Q_OBJECT
  public:
    explicit CTransparentStatic(const QString& text = QString(), QWidget* parent = nullptr);
    void SetWindowText(const QString& text);
};
