// The shaded owner-drawn buttons of the dialogs, panels and tool bar: a small palettised face bitmap
// (nine generated styles), an icon, a dotted focus frame, hover highlight, flat or raised edges and a
// tooltip whose text can change while the button is checked.
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/colour.h"

class QPainter;

// One palettised bitmap in the platform's device-independent layout: a 40-byte header, then the
// palette (blue, green, red, reserved), then the rows bottom-up, each padded to 4 bytes.
class CShadeDib {
  public:
    static constexpr int kHeaderBytes = 40;

    // Releases the old buffer and allocates header, palette and rows in one block (palette and rows
    // undefined). Bits per pixel round up to 1, 4, 8 or 24. Returns the buffer, or null when the size
    // is not positive or too large.
    std::uint8_t* Create(int width, int height, int bitsPerPixel);
    void Release();
    bool Empty() const { return m_buffer.empty(); }
    // Copies the bitmap one to one to (x, y); false without a bitmap or painter.
    bool Draw(QPainter* painter, int x, int y) const;
    // Moves every palette entry toward `colour` by `percent` (capped at 100).
    void BlendPalette(COLORREF colour, int percent);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int BitsPerPixel() const { return m_nBitsPerPixel; }
    int RowBytes() const { return m_nRowBytes; }
    int PaletteEntries() const { return m_nPaletteEntries; }
    const std::uint8_t* Buffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    // Palette entry i as a COLORREF.
    COLORREF PaletteColour(int i) const;
    void SetPaletteColour(int i, COLORREF c);
    // Row y counted from the bottom row (0).
    std::uint8_t* Row(int y);
    const std::uint8_t* Row(int y) const;
    // 8-bit bitmaps: the palette index at (x, y), y from the bottom.
    int Index(int x, int y) const { return Row(y)[x]; }
    // The colour shown at (x, y), y from the bottom (8-bit bitmaps).
    COLORREF PixelColour(int x, int y) const { return PaletteColour(Index(x, y)); }
    // The bitmap as an image, top row first.
    QImage ToImage() const;

  private:
    std::vector<std::uint8_t> m_buffer;
    std::int32_t m_nWidth = 0, m_nHeight = 0;
    std::uint16_t m_nBitsPerPixel = 0;
    std::int32_t m_nRowBytes = 0;
    std::uint16_t m_nPaletteEntries = 0;
};

// The system colours the faces and edges are drawn from; tests put fixed ones in.
struct ShadeSysColours {
    QColor shadow, face, highlight, buttonText, greyText, darkShadow, light;
    static ShadeSysColours Current();
    // Fixed colours for tests; nullopt returns to the palette's.
    static void Override(std::optional<ShadeSysColours> colours);
};

// The window style a shade button is attached with: the parts of the platform's button style the
// button reads.
struct ShadeWindowStyle {
    enum Type : std::uint8_t { Push, AutoCheckBox, AutoRadio };
    enum Align : std::uint8_t { AlignCentre, AlignLeft, AlignRight };
    Type type = Push;
    bool pushLike = false;
    bool flat = false;
    Align align = AlignCentre;
};

class CShadeIconButton;

// Radio buttons that uncheck each other. Membership is explicit; any button may join, but only shade
// buttons answer the uncheck request.
class ShadeButtonGroup {
  public:
    ShadeButtonGroup() = default;
    ShadeButtonGroup(const ShadeButtonGroup&) = delete;
    ShadeButtonGroup& operator=(const ShadeButtonGroup&) = delete;
    // The members that outlive the group leave it.
    ~ShadeButtonGroup();
    void Add(QAbstractButton* button);
    const std::vector<QPointer<QAbstractButton>>& Members() const { return m_members; }

  private:
    std::vector<QPointer<QAbstractButton>> m_members;
};

// Built on the push button (an abstract button) so that code holding the builder's plain buttons keeps
// working; the check and radio behaviour is the button's own, not the platform's checkable state.
class CShadeIconButton : public QPushButton {
    Q_OBJECT
  public:
    enum Kind { kPush = 0, kCheckBox = 2, kRadio = 4 };
    enum IconAlign { kIconLeft = 256, kIconRight = 512, kIconCentre = 768 };
    // The request a radio button posts to the others of its group.
    static constexpr int kShadeUncheck = 0x500;
    static int UncheckEventType();

    explicit CShadeIconButton(QWidget* parent = nullptr);
    ~CShadeIconButton() override;

    // Attaches the button with a window style: reads kind, push look, flat and text alignment, builds
    // the default face (6, 8, 10, 0, 0) for the current size and turns flat on.
    void PreSubclassWindow(const ShadeWindowStyle& style = {});
    // Builds the six bitmaps for the current size: style 0..8 (9 or more: noise), granularity,
    // highlight percent, colouring percent and colour.
    void ApplyShadeStyle(int style, int granularity, int highlight, int colouring, COLORREF colour);
    // Icons by resource id; 0 (or an id without a drawing) for none. A missing pressed or hover icon is
    // the normal one.
    void AssignIcons(int normalId, int align = kIconCentre, int pressedId = 0, int hoverId = 0);
    void SetTipTexts(const QString& tip, const QString& checkedTip = QString());

    // Check state (push buttons never report checked).
    void SetCheck(int state);
    bool GetCheck() const { return m_bChecked; }
    // The pushed state: drawn as held down until released by code.
    void SetPushed(bool pushed);
    bool IsPushed() const { return m_bPushed; }
    void SetGroup(ShadeButtonGroup* group) { m_pGroup = group; }

    // ---- what tests and callers read -----------------------------------------------------------------
    int IconId() const { return m_nIconId; }
    int PressedIconId() const { return m_nIconPressedId; }
    QRect IconRect() const { return m_rcIcon; }
    QString ShownTip() const { return m_bTooltip ? toolTip() : QString(); }
    int Kind() const { return m_nButtonKind; }
    bool IsHover() const { return m_bHover; }
    const CShadeDib& Face() const { return m_dibFace; }
    const CShadeDib& PressedFace() const { return m_dibPressed; }
    const CShadeDib& DisabledFace() const { return m_dibDisabled; }
    const CShadeDib& HoverFace() const { return m_dibHover; }
    const CShadeDib& FocusH() const { return m_dibFocusH; }
    const CShadeDib& FocusV() const { return m_dibFocusV; }
    // The tooltip's delay after the mouse comes over the button (300 ms); tests fire it by hand.
    QTimer& TipTimer() { return m_tipTimer; }
    // The icon rectangle for an icon of `iconSize` in a window of `window` (pure layout rule).
    static QRect IconRectFor(int align, QSize window, QSize iconSize, int border);

    QFont m_font;
    QString m_strTip, m_strTipChecked;
    bool m_bChecked = false;
    bool m_bPushLook = false;
    int m_nButtonKind = kPush;
    std::int16_t m_nBorder = 4;
    QColor m_crText;
    bool m_bBorder = true;
    int m_nIconAlign = kIconCentre;
    bool m_bFlat = false;
    Qt::Alignment m_nTextFormat = Qt::AlignHCenter | Qt::AlignVCenter;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void UpdateTip();
    void PostUncheckToGroup();

    CShadeDib m_dibFace, m_dibPressed, m_dibDisabled, m_dibHover, m_dibFocusH, m_dibFocusV;
    bool m_bHover = false;
    bool m_bLButtonDown = false;
    bool m_bTooltip = false;
    bool m_bPushed = false;
    QPixmap m_hIcon, m_hIconPressed, m_hIconHover;
    int m_nIconId = 0, m_nIconPressedId = 0, m_nIconHoverId = 0;
    QRect m_rcIcon;
    ShadeButtonGroup* m_pGroup = nullptr;
    QTimer m_tipTimer;
};

// Builds the face bitmaps of ApplyShadeStyle for a window of w x h into `face` (palette and pixels),
// drawing noise from UiRand(). A window narrower than 6, lower than 2 or larger than 32767 gets a
// plain face (every pixel index 128).
void BuildShadeFace(CShadeDib& face, int w, int h, int style, int granularity, int colouring, COLORREF colour,
                    const ShadeSysColours& sys);
// The 256-entry ramp from shadow through face to highlight.
void FillShadePalette(CShadeDib& dib, const ShadeSysColours& sys);

// Creates a shade button at `rect` (parent pixels), attached with `style`.
CShadeIconButton* MakeShadeButton(QWidget* parent, const QRect& rect, const QString& text,
                                  const ShadeWindowStyle& style = {});
