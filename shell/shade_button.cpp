/*
 * Makes push, check-box and radio buttons that paint themselves with shaded 8-bit bitmaps.
 * ApplyShadeStyle builds a face for the button's current size: its pixels hold shade indexes, and
 * the palette runs from the shadow colour through the face colour to the highlight, so the hover
 * and pressed faces need only a recoloured palette. The event handlers keep the hover, pressed and
 * checked flags, from which paintEvent picks face, icon and border. Radio buttons of a group
 * uncheck each other through posted events. Geometry must be set before PreSubclassWindow, which
 * builds the first faces.
 */
#include "shell/shade_button.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>
#include <algorithm>
#include <cstring>

#include "platform/core/rand15.h"
#include "platform/qt/text_rasterizer_qt.h"
#include "res/icons.h"

// ---- CShadeDib -----------------------------------------------------------------------------------------

namespace {

// Also keeps 32767 / W and 32767 / Hh at 1 or more where BuildShadeFace divides by them.
constexpr int kMaxDibSide = 32767;

void PutLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// Rounds the depth to 1, 4, 8 or 24 bits and lays out header, palette and rows in one zeroed
// buffer. The old contents go first, so a refused size leaves the bitmap empty. The returned
// pointer is good until the next Create or Release.
std::uint8_t* CShadeDib::Create(int width, int height, int bitsPerPixel) {
    Release();
    if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
    std::uint16_t bpp = 24;
    std::uint16_t entries = 0;
    if (bitsPerPixel <= 1) {
        bpp = 1, entries = 2;
    } else if (bitsPerPixel <= 4) {
        bpp = 4, entries = 16;
    } else if (bitsPerPixel <= 8) {
        bpp = 8, entries = 256;
    }
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 8 bits are 80 bits, rounded up to 3
    // words or 12 bytes. The sums need 64 bits, as the largest sides at 24 bits come to over 3
    // billion bytes.
    const std::int64_t rowBytes = ((static_cast<std::int64_t>(width) * bpp + 31) / 32) * 4;
    const std::int64_t imageBytes = rowBytes * height;
    const std::int64_t total = kHeaderBytes + std::int64_t{entries} * 4 + imageBytes;
    // A button face never comes near this; a larger request is refused rather than attempted.
    if (total > (std::int64_t{1} << 30)) return nullptr;
    m_buffer.assign(static_cast<std::size_t>(total), 0);
    m_nWidth = width;
    m_nHeight = height;
    m_nBitsPerPixel = bpp;
    m_nRowBytes = static_cast<std::int32_t>(rowBytes);
    m_nPaletteEntries = entries;
    std::uint8_t* h = m_buffer.data();
    PutLE32(h + 0, kHeaderBytes);
    PutLE32(h + 4, static_cast<std::uint32_t>(width));
    // A positive height in this kind of header means that the first stored row is the bottom one;
    // ToImage turns the picture over accordingly.
    PutLE32(h + 8, static_cast<std::uint32_t>(height));
    PutLE16(h + 12, 1);
    PutLE16(h + 14, bpp);
    PutLE32(h + 16, 0);
    PutLE32(h + 20, static_cast<std::uint32_t>(imageBytes));
    return h;
}

void CShadeDib::Release() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_nWidth = m_nHeight = 0;
    m_nBitsPerPixel = 0;
    m_nRowBytes = 0;
    m_nPaletteEntries = 0;
}

COLORREF CShadeDib::PaletteColour(int i) const {
    if (i < 0 || i >= m_nPaletteEntries) return 0;
    const std::uint8_t* q = m_buffer.data() + kHeaderBytes + 4 * i;
    return RGB(q[2], q[1], q[0]);
}

void CShadeDib::SetPaletteColour(int i, COLORREF c) {
    if (i < 0 || i >= m_nPaletteEntries) return;
    std::uint8_t* q = m_buffer.data() + kHeaderBytes + 4 * i;
    q[0] = static_cast<std::uint8_t>(GetBValue(c));
    q[1] = static_cast<std::uint8_t>(GetGValue(c));
    q[2] = static_cast<std::uint8_t>(GetRValue(c));
    q[3] = 0;
}

// Row 0 is the bottom of the picture. y is not checked, so it must lie between 0 and height - 1.
std::uint8_t* CShadeDib::Row(int y) {
    return m_buffer.data() + kHeaderBytes + 4 * m_nPaletteEntries + static_cast<std::size_t>(y) * m_nRowBytes;
}

const std::uint8_t* CShadeDib::Row(int y) const {
    return m_buffer.data() + kHeaderBytes + 4 * m_nPaletteEntries + static_cast<std::size_t>(y) * m_nRowBytes;
}

// Mixes the colour into each palette entry and leaves the pixels alone; a 24-bit bitmap has no
// palette and stays as it is. At 10 percent, a channel of 100 mixed with 200 becomes (200 * 10 +
// 100 * 90) / 100 = 110.
void CShadeDib::BlendPalette(COLORREF colour, int percent) {
    if (m_nPaletteEntries == 0) return;
    const int p = std::clamp(percent, 0, 100);
    const int kr = GetRValue(colour), kg = GetGValue(colour), kb = GetBValue(colour);
    for (int i = 0; i < m_nPaletteEntries; ++i) {
        const COLORREF c = PaletteColour(i);
        SetPaletteColour(
            i, RGB((kr * p + GetRValue(c) * (100 - p)) / 100, (kg * p + GetGValue(c) * (100 - p)) / 100,
                   (kb * p + GetBValue(c) * (100 - p)) / 100));
    }
}

QImage CShadeDib::ToImage() const {
    if (Empty()) return {};
    if (m_nBitsPerPixel == 24) {
        QImage img(m_nWidth, m_nHeight, QImage::Format_RGB888);
        for (int y = 0; y < m_nHeight; ++y) {
            const std::uint8_t* src = Row(y);
            // Stored rows run upwards and QImage's run downwards, so row 0 goes to the last scan
            // line. The loop below also turns blue-green-red into red-green-blue.
            uchar* dst = img.scanLine(m_nHeight - 1 - y);
            for (int x = 0; x < m_nWidth; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        return img;
    }
    QImage img(m_nWidth, m_nHeight, QImage::Format_Indexed8);
    QList<QRgb> table(m_nPaletteEntries);
    for (int i = 0; i < m_nPaletteEntries; ++i) {
        const COLORREF c = PaletteColour(i);
        table[i] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
    img.setColorTable(table);
    for (int y = 0; y < m_nHeight; ++y) {
        const std::uint8_t* src = Row(y);
        uchar* dst = img.scanLine(m_nHeight - 1 - y);
        for (int x = 0; x < m_nWidth; ++x) {
            int index = 0;
            if (m_nBitsPerPixel == 8) {
                index = src[x];
            } else if (m_nBitsPerPixel == 4) {
                index = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
            } else {
                // The top bit is the leftmost pixel: x = 10 reads byte 1 shifted right by 7 - 2 =
                // 5.
                index = (src[x / 8] >> (7 - (x & 7))) & 1;
            }
            dst[x] = static_cast<uchar>(index);
        }
    }
    return img;
}

bool CShadeDib::Draw(QPainter* painter, int x, int y) const {
    if (Empty() || !painter) return false;
    painter->drawImage(x, y, ToImage());
    return true;
}

// ---- system colours --------------------------------------------------------------------------------------

namespace {

std::optional<ShadeSysColours>& OverrideSlot() {
    static std::optional<ShadeSysColours> slot;
    return slot;
}

COLORREF ToRef(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

}  // namespace

ShadeSysColours ShadeSysColours::Current() {
    if (OverrideSlot()) return *OverrideSlot();
    const QPalette pal = QApplication::palette();
    ShadeSysColours s;
    s.shadow = pal.color(QPalette::Mid);
    s.face = pal.color(QPalette::Button);
    s.highlight = pal.color(QPalette::Light);
    s.buttonText = pal.color(QPalette::ButtonText);
    s.greyText = pal.color(QPalette::Disabled, QPalette::Text);
    s.darkShadow = pal.color(QPalette::Shadow);
    s.light = pal.color(QPalette::Midlight);
    return s;
}

void ShadeSysColours::Override(std::optional<ShadeSysColours> colours) {
    OverrideSlot() = std::move(colours);
}

// ---- faces
// -------------------------------------------------------------------------------------------------

void FillShadePalette(CShadeDib& dib, const ShadeSysColours& sys) {
    // Two ramps meet at the face colour: index 0 is the shadow colour and 255 the highlight. With
    // shadow 160 and face 240, index 64 gives (160 * 64 + 240 * 64) / 128 = 200. The bitmap needs
    // 256 entries, as SetPaletteColour drops indexes past the end.
    const int sr = sys.shadow.red(), sg = sys.shadow.green(), sb = sys.shadow.blue();
    const int fr = sys.face.red(), fg = sys.face.green(), fb = sys.face.blue();
    const int hr = sys.highlight.red(), hg = sys.highlight.green(), hb = sys.highlight.blue();
    for (int i = 0; i <= 128; ++i)
        dib.SetPaletteColour(i, RGB((sr * (128 - i) + fr * i) / 128, (sg * (128 - i) + fg * i) / 128,
                                    (sb * (128 - i) + fb * i) / 128));
    // Entry 128 is written again here, with weights 127 and 1. The weights add up to 128 at every
    // step, and at 255 the highlight has all of it.
    for (int i = 128; i < 256; ++i)
        dib.SetPaletteColour(
            i, RGB((fr * (255 - i) + hr * (i - 127)) / 128, (fg * (255 - i) + hg * (i - 127)) / 128,
                   (fb * (255 - i) + hb * (i - 127)) / 128));
}

namespace {

// Bends a straight ramp so that the middle is flat and the ends are steep: 64 gives 16, 127 gives
// 125, and the sign is kept.
int Cube(int t) {
    return t * t * t / 16384;
}

}  // namespace

// Fills the face with shade indexes by the chosen style. D sets both the strength of the noise and
// the margin kept at the ends of the range; K is mixed into the palette at C percent. Row 0 is the
// bottom, so shades that grow with y are lightest at the top. Noise is drawn from UiRand pixel by
// pixel, so changing the order or number of draws changes the pattern.
void BuildShadeFace(CShadeDib& face, int W, int Hh, int style, int D, int C, COLORREF K,
                    const ShadeSysColours& sys) {
    if (!face.Create(W, Hh, 8)) return;
    FillShadePalette(face, sys);
    face.BlendPalette(K, C);
    // The mask wraps and does not clamp: 256 becomes 0.
    const auto set = [&](int x, int y, int v) { face.Row(y)[x] = static_cast<std::uint8_t>(v & 0xFF); };
    const auto get = [&](int x, int y) { return static_cast<int>(face.Row(y)[x]); };
    // Every formula below divides by the width, the height or both, and the hard bump by a sixth of the
    // width: a window outside these bounds gets the plain face.
    if (W < 6 || Hh < 2 || W > kMaxDibSide || Hh > kMaxDibSide) {
        for (int y = 0; y < Hh; ++y) std::memset(face.Row(y), 128, static_cast<std::size_t>(W));
        return;
    }
    Rand15& rng = UiRand();
    const int E = D;
    // For D = 8, E is 8, J is 239 and G is 16. The noise divisor is then 32767 / 16 = 2047, so
    // draws from 0 to 32767 give 0 to 16, or -8 to 8 once D is taken off. G is 1 for D = 0 because
    // 32767 / G would otherwise divide by zero.
    const int J = 255 - 2 * E;
    const int G = D == 0 ? 1 : 2 * D;
    const auto noise = [&] { return rng.Next() / (32767 / G) - D; };
    switch (style) {
        case 1:
            // Left and top are lightest, each giving half the range. With D = 8 and a face of 100
            // by 20, the top left pixel is 8 + 119 + 113 = 240 before noise.
            for (int y = 0; y < Hh; ++y)
                for (int x = 0; x < W; ++x) set(x, y, E + (J / 2) * (W - x) / W + y * (J / 2) / Hh + noise());
            break;
        case 2:
            for (int y = 0; y < Hh; ++y)
                for (int x = 0; x < W; ++x) set(x, y, E + y * J / Hh + noise());
            break;
        case 3:
            for (int y = 0; y < Hh; ++y)
                for (int x = 0; x < W; ++x) set(x, y, E + J * (W - x) / W + noise());
            break;
        case 4:
            for (int y = 0; y < Hh; ++y) {
                // t runs from -127 at the bottom towards 128 at the top. With E = 8 the bottom row
                // is 128 + (-125 * 120) / 128 = 11, while the cube keeps a broad middle band near
                // 128.
                const int t = y * 255 / Hh - 127;
                for (int x = 0; x < W; ++x) set(x, y, 128 + (Cube(t) * (128 - E)) / 128 + noise());
            }
            break;
        case 5:
            for (int y = 0; y < Hh; ++y)
                for (int x = 0; x < W; ++x) {
                    const int t = 255 * (W - x) / W - 127;
                    set(x, y, 128 + (Cube(t) * (128 - E)) / 128 + noise());
                }
            break;
        case 6:
            for (int y = 0; y < Hh; ++y) {
                const int ty = y * 255 / Hh - 127;
                for (int x = 0; x < W; ++x) {
                    const int tx = 255 * (W - x) / W - 127;
                    int v = (Cube(ty) + Cube(tx)) * (128 - E) / 128 + 128;
                    // Two cubes can add up to more than the range: with E = 8, -125 twice gives
                    // -234 + 128 = -106. Holding the sum to 8 and 247 leaves room in a byte for
                    // noise of -8 to 8.
                    if (v < E) v = E;
                    if (v > 255 - E) v = 255 - E;
                    set(x, y, v + noise());
                }
            }
            break;
        case 7: {
            for (int y = 0; y < Hh; ++y) {
                const int t = y * 255 / Hh - 127;
                for (int x = 0; x < W; ++x) set(x, y, Cube(t) * (64 - E) * 2 / 128 + 128 + noise());
            }
            // The width of the light left edge and the dark right one, at most 16. It is a divisor
            // below, and W of at least 6 keeps it above 0.
            const int K7 = std::min(W / 6, 16);
            const std::int64_t quarter = static_cast<std::int64_t>(Hh) * Hh / 4;
            for (int r = 0; r < Hh; ++r) {
                const std::int64_t L = r - Hh / 2;
                // N is the distance from the middle column beyond which an edge is drawn. With W =
                // 120 and Hh = 30 it is 60 - 16 = 44 at mid-height and 60 in the bottom row, so
                // the edges are widest halfway up and narrow towards the ends.
                const std::int64_t N = (K7 * L * L) / quarter + W / 2 - K7;
                for (int x = 0; x < W; ++x) {
                    // The right edge darkens from about 128 to near E at the border; the left one
                    // starts at 255 - E and falls back to about 128.
                    if (N < x - W / 2) set(x, r, E + 128 * (W - x) / K7);
                    if (N < W / 2 - x) set(x, r, (255 - E) - 128 * x / K7);
                    set(x, r, get(x, r) + noise());
                }
            }
            break;
        }
        case 8: {
            for (int y = 0; y < Hh; ++y)
                std::memset(face.Row(y), 0, static_cast<std::size_t>(face.RowBytes()));
            const int m = std::min(W, Hh);
            for (int n = 0; n < 200; ++n) {
                const int X = rng.Next() / (32767 / W);
                const int Y = rng.Next() / (32767 / Hh);
                const int M = rng.Next() / (32767 / m);
                const int V = rng.Next() / 819;
                for (int l = 0; l < M / 2; ++l) {
                    // Rows are given top-down here; columns are kept inside the bitmap on both sides.
                    const int c1 = X - l, r1 = Y + l;
                    if (c1 > 0 && c1 < W && r1 >= 0 && r1 < Hh) set(c1, Hh - 1 - r1, V);
                    const int c2 = W - X + l, r2 = Y - l;
                    if (X + l < W && c2 >= 0 && c2 < W && r2 > 0 && r2 < Hh) set(c2, Hh - 1 - r2, V);
                }
            }
            // Q shares out what the strokes leave free, 40 being their highest shade (32767 /
            // 819). With D = 8 it is (239 - 40) / 2 = 99, so the total is at most 40 + 99 + 99 +
            // 16 = 254. The noise here is not centred; it only adds.
            const int Q = (J - 40) / 2;
            for (int y = 0; y < Hh; ++y)
                for (int x = 0; x < W; ++x)
                    set(x, y, get(x, y) + y * Q / Hh + Q * (W - x) / W + rng.Next() / (32767 / G));
            break;
        }
        default:
            for (int y = 0; y < Hh; ++y)
                for (int x = 0; x < W; ++x) set(x, y, 128 + noise());
            break;
    }
}

// ---- the button ------------------------------------------------------------------------------------------

ShadeButtonGroup::~ShadeButtonGroup() {
    // Buttons may outlive the group, and PostUncheckToGroup follows their pointer to it, so that
    // pointer is cleared here. Buttons already destroyed read as null and are skipped.
    for (const QPointer<QAbstractButton>& member : m_members)
        if (auto* shade = qobject_cast<CShadeIconButton*>(member.data())) shade->SetGroup(nullptr);
}

void ShadeButtonGroup::Add(QAbstractButton* button) {
    m_members.emplace_back(button);
    if (auto* shade = qobject_cast<CShadeIconButton*>(button)) shade->SetGroup(this);
}

int CShadeIconButton::UncheckEventType() {
    // Registered once, at the first call. Qt hands out another number when the wanted one is
    // taken, so the type must be read from here and not worked out elsewhere.
    static const int type = QEvent::registerEventType(QEvent::User + kShadeUncheck);
    return type;
}

CShadeIconButton::CShadeIconButton(QWidget* parent) : QPushButton(parent) {
    m_font.setFamilies({ResolveFontFamily(u"굴림")});
    m_font.setPixelSize(12);
    m_font.setFixedPitch(true);
    setFont(m_font);
    m_crText = ShadeSysColours::Current().buttonText;
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    // Tells Qt not to clear the background first, which obliges paintEvent to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The tooltip shows after its own delay rather than the style's.
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(300);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] {
        if (m_bTooltip && !toolTip().isEmpty() && isVisible())
            QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTip(), this);
    });
}

CShadeIconButton::~CShadeIconButton() = default;

// Sets kind, alignment and look, then builds the default face: style 6, noise 8, 10 percent
// highlight for hover and no tint. A push button has the push look whatever the style says; a
// button without that look loses its border.
void CShadeIconButton::PreSubclassWindow(const ShadeWindowStyle& style) {
    m_bPushLook = style.pushLike;
    m_bFlat = style.flat;
    m_nTextFormat = (style.align == ShadeWindowStyle::AlignLeft    ? Qt::AlignLeft
                     : style.align == ShadeWindowStyle::AlignRight ? Qt::AlignRight
                                                                   : Qt::AlignHCenter) |
                    Qt::AlignVCenter;
    switch (style.type) {
        case ShadeWindowStyle::AutoCheckBox:
            m_nButtonKind = kCheckBox;
            break;
        case ShadeWindowStyle::AutoRadio:
            m_nButtonKind = kRadio;
            break;
        case ShadeWindowStyle::Push:
            m_nButtonKind = kPush;
            m_bPushLook = true;
            break;
    }
    if (!m_bPushLook) m_bBorder = false;
    ApplyShadeStyle(6, 8, 10, 0, 0);
    m_bFlat = true;
}

// Builds the bitmaps for the present size and system colours; paintEvent only draws them.
// Granularity is cut to its low byte, so G in BuildShadeFace is at most 510 and its noise divisor
// at least 64.
void CShadeIconButton::ApplyShadeStyle(int style, int granularity, int highlight, int colouring,
                                       COLORREF colour) {
    const ShadeSysColours sys = ShadeSysColours::Current();
    const int W = width(), Hh = height(), b = m_nBorder;
    const auto prepareStrip = [&](CShadeDib& dib, int w, int h) {
        if (!dib.Create(std::max(w, 1), std::max(h, 1), 8)) return false;
        FillShadePalette(dib, sys);
        return true;
    };
    if (prepareStrip(m_dibFocusH, W - 2 * b - 1, 1))
        for (int k = 0; k < m_dibFocusH.Width(); ++k) m_dibFocusH.Row(0)[k] = (k & 1) ? 255 : 0;
    if (prepareStrip(m_dibFocusV, 1, Hh - 2 * b))
        for (int k = 0; k < m_dibFocusV.Height(); ++k) m_dibFocusV.Row(k)[0] = (k & 1) ? 255 : 0;
    BuildShadeFace(m_dibFace, W, Hh, style, granularity & 0xFF, colouring & 0xFF, colour, sys);
    m_dibDisabled = m_dibFace;
    m_dibHover = m_dibFace;
    m_dibHover.BlendPalette(ToRef(sys.highlight), highlight & 0xFF);
    m_dibPressed = m_dibHover;
    update();
}

// A centred icon ends at mid-height so that text fits below it: 32 by 32 in a window of 100 by 80
// goes to (34, 8). At either side it is centred vertically, at 40 - 16 = 24.
QRect CShadeIconButton::IconRectFor(int align, QSize window, QSize iconSize, int border) {
    const int h = window.height() / 2;
    const int iw = iconSize.width(), ih = iconSize.height();
    if (align == kIconLeft) return QRect(border, std::max(0, h - ih / 2), iw, ih);
    if (align == kIconRight) return QRect(window.width() - iw - border, std::max(0, h - ih / 2), iw, ih);
    return QRect(std::max(0, window.width() / 2 - iw / 2), std::max(0, h - ih), iw, ih);
}

// Clears everything first, so a normal id without a picture leaves the button without icons. A
// missing pressed or hover icon is replaced by the normal one, so paintEvent need not test for
// them.
void CShadeIconButton::AssignIcons(int normalId, int align, int pressedId, int hoverId) {
    m_hIcon = m_hIconPressed = m_hIconHover = QPixmap();
    m_nIconId = m_nIconPressedId = m_nIconHoverId = 0;
    m_rcIcon = QRect();
    const QPixmap normal = LoadIconResource(normalId);
    if (normal.isNull()) {
        update();
        return;
    }
    m_hIcon = normal;
    m_nIconId = normalId;
    m_nIconAlign = align == kIconLeft || align == kIconRight ? align : kIconCentre;
    m_rcIcon = IconRectFor(m_nIconAlign, size(), normal.size(), m_nBorder);
    const auto loadOr = [&](int id, QPixmap& out, int& outId) {
        const QPixmap pm = id != 0 ? LoadIconResource(id) : QPixmap();
        out = pm.isNull() ? normal : pm;
        outId = pm.isNull() ? normalId : id;
    };
    loadOr(pressedId, m_hIconPressed, m_nIconPressedId);
    loadOr(hoverId, m_hIconHover, m_nIconHoverId);
    update();
}

void CShadeIconButton::UpdateTip() {
    if (!m_bTooltip) return;
    setToolTip(m_bChecked && !m_strTipChecked.isEmpty() ? m_strTipChecked : m_strTip);
}

void CShadeIconButton::SetTipTexts(const QString& tip, const QString& checkedTip) {
    m_strTip = tip;
    m_strTipChecked = checkedTip;
    // The platform's tooltip delay (300 ms) is the style's; the text is ours.
    m_bTooltip = true;
    // Must come after the flag is set, because UpdateTip returns early without it.
    UpdateTip();
}

// A push button never becomes checked here, and a radio button tells its group only when it is
// turned on. A tip on show is hidden, as its text may belong to the former state.
void CShadeIconButton::SetCheck(int state) {
    m_bChecked = state != 0 && m_nButtonKind != kPush;
    if (m_bChecked && m_nButtonKind == kRadio) PostUncheckToGroup();
    if (m_bTooltip) {
        if (QToolTip::isVisible()) QToolTip::hideText();
        UpdateTip();
    }
    update();
}

void CShadeIconButton::SetPushed(bool pushed) {
    if (m_bPushed == pushed) return;
    m_bPushed = pushed;
    update();
}

// The events are queued, so the other buttons uncheck when the event loop reaches them, not before
// this returns. Qt deletes each posted event, so every member needs its own.
void CShadeIconButton::PostUncheckToGroup() {
    if (!m_pGroup) return;
    for (const QPointer<QAbstractButton>& member : m_pGroup->Members())
        if (member && member.data() != this)
            QCoreApplication::postEvent(member.data(),
                                        new QEvent(static_cast<QEvent::Type>(UncheckEventType())));
}

bool CShadeIconButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && m_bTooltip) return true;  // shown by the tip timer
    // Clears the flag without posting anything, so unchecking never sets off another round in the
    // group.
    if (e->type() == UncheckEventType()) {
        if (m_bChecked) {
            m_bChecked = false;
            if (m_bTooltip) setToolTip(m_strTip);
            update();
        }
        return true;
    }
    return QPushButton::event(e);
}

void CShadeIconButton::mouseMoveEvent(QMouseEvent* e) {
    // While the button is held the base lets the pushed state follow the cursor.
    if (!(e->buttons() & Qt::LeftButton) && !m_bHover) {
        m_bHover = true;
        update();
    }
    QPushButton::mouseMoveEvent(e);
}

void CShadeIconButton::enterEvent(QEnterEvent* e) {
    if (m_bTooltip) m_tipTimer.start();
    QPushButton::enterEvent(e);
}

void CShadeIconButton::leaveEvent(QEvent* e) {
    m_tipTimer.stop();
    if (m_bTooltip && QToolTip::isVisible()) QToolTip::hideText();
    m_bHover = false;
    update();
    QPushButton::leaveEvent(e);
}

void CShadeIconButton::mousePressEvent(QMouseEvent* e) {
    // A click puts the tooltip away, as the relayed press did.
    m_tipTimer.stop();
    if (m_bTooltip && QToolTip::isVisible()) QToolTip::hideText();
    if (e->button() == Qt::LeftButton && m_bHover) m_bHover = false;
    QPushButton::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) m_bLButtonDown = true;
}

void CShadeIconButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a quick pair counts as a press, so two fast clicks toggle a check box
    // twice.
    mousePressEvent(e);
}

void CShadeIconButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // Only a press that began here and ends inside the button counts. The state changes before
        // the base class emits clicked, so its slots see the new state.
        if ((m_nButtonKind == kCheckBox || m_nButtonKind == kRadio) && m_bLButtonDown &&
            rect().contains(e->position().toPoint()))
            SetCheck(m_nButtonKind == kCheckBox ? !m_bChecked : 1);
        m_bLButtonDown = false;
    }
    QPushButton::mouseReleaseEvent(e);
}

void CShadeIconButton::keyPressEvent(QKeyEvent* e) {
    // The state changes on the key press, while the base class emits clicked on the release.
    // Without the repeat test a held key would keep toggling.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        if (m_nButtonKind == kCheckBox) SetCheck(!m_bChecked);
        if (m_nButtonKind == kRadio) SetCheck(1);
    }
    QPushButton::keyPressEvent(e);
}

void CShadeIconButton::focusOutEvent(QFocusEvent* e) {
    m_bLButtonDown = false;
    QPushButton::focusOutEvent(e);
}

namespace {

enum class Edge { Raised, Sunken };

void Line(QPainter& p, const QColor& c, int x1, int y1, int x2, int y2) {
    p.setPen(c);
    p.drawLine(x1, y1, x2, y2);
}

// Top-left and bottom-right lines of a one-pixel frame inside r.
void Frame1(QPainter& p, const QRect& r, const QColor& tl, const QColor& br) {
    // These lines stop one pixel short, as drawLine includes both end points; the top right and
    // bottom left corners belong to the second colour.
    Line(p, tl, r.left(), r.top(), r.right() - 1, r.top());
    Line(p, tl, r.left(), r.top(), r.left(), r.bottom() - 1);
    Line(p, br, r.left(), r.bottom(), r.right(), r.bottom());
    Line(p, br, r.right(), r.top(), r.right(), r.bottom());
}

void DrawEdge(QPainter& p, const QRect& r, Edge kind, const ShadeSysColours& sys) {
    if (kind == Edge::Raised) {
        Frame1(p, r, sys.light, sys.darkShadow);
        Frame1(p, r.adjusted(1, 1, -1, -1), sys.highlight, sys.shadow);
    } else {
        Frame1(p, r, sys.shadow, sys.highlight);
        Frame1(p, r.adjusted(1, 1, -1, -1), sys.darkShadow, sys.light);
    }
}

}  // namespace

// Paints back to front: fill, face, icon, border, focus line, text. The disabled look is complete
// in itself and returns early; selected wins over hover.
void CShadeIconButton::paintEvent(QPaintEvent*) {
    const ShadeSysColours sys = ShadeSysColours::Current();
    QPainter p(this);
    const QRect item = rect();
    // Under the face, in case the button grew after its face was made.
    p.fillRect(item, sys.face);
    p.setFont(m_font);
    QPixmap normalIcon = m_hIcon, pressedIcon = m_hIconPressed, hoverIcon = m_hIconHover;
    QRect iconRect = m_rcIcon;
    int iconAlign = m_nIconAlign;
    // An icon given the plain button's way stands in, centred, when none was assigned.
    if (normalIcon.isNull() && !icon().isNull()) {
        normalIcon = pressedIcon = hoverIcon = icon().pixmap(iconSize());
        iconRect = IconRectFor(kIconCentre, size(), iconSize(), m_nBorder);
        iconAlign = kIconCentre;
    }
    const bool hasIcon = !normalIcon.isNull();
    QRect text = item.adjusted(m_nBorder + 2, 0, -(m_nBorder + 2), 0);
    if (hasIcon) {
        if (iconAlign == kIconLeft)
            text.setLeft(text.left() + iconRect.width());
        else if (iconAlign == kIconRight)
            text.setRight(text.right() - iconRect.width());
        else {
            text.setTop(iconRect.bottom() + 1);
            text.setBottom(text.bottom() - (m_nBorder + 1));
        }
    }
    const auto drawFace = [&](const CShadeDib& dib, int x, int y) {
        if (!dib.Draw(&p, x, y)) p.fillRect(item, sys.face);
    };
    const Qt::Alignment flags = m_nTextFormat;
    const QString label = this->text();
    // A button that code made checkable the plain way shows its checked state too.
    const bool selected = isDown() || m_bPushed || m_bChecked || isChecked();
    if (!isEnabled()) {
        drawFace(m_dibDisabled, 0, 0);
        if (hasIcon) {
            QStyleOption opt;
            opt.initFrom(this);
            p.drawPixmap(iconRect.topLeft(), style()->generatedIconPixmap(QIcon::Disabled, normalIcon, &opt));
        }
        if (m_bBorder && !m_bFlat) DrawEdge(p, item, Edge::Raised, sys);
        // Light text with grey text over it, one pixel up and left, gives an engraved label.
        p.setPen(sys.highlight);
        p.drawText(text, static_cast<int>(flags | Qt::TextSingleLine), label);
        p.setPen(sys.greyText);
        p.drawText(text.translated(-1, -1), static_cast<int>(flags | Qt::TextSingleLine), label);
        return;
    }
    if (selected) {
        if (m_bBorder)
            drawFace(m_dibPressed, 1, 1);
        else
            drawFace(m_dibPressed, 0, 0);
        const QPoint shift = m_bPushLook ? QPoint(1, 1) : QPoint(0, 0);
        if (hasIcon) p.drawPixmap(iconRect.topLeft() + shift, pressedIcon);
        text.translate(shift);
        if (m_bBorder) {
            if (m_bFlat)
                Frame1(p, item, sys.shadow, sys.highlight);
            else
                DrawEdge(p, item, Edge::Sunken, sys);
        }
    } else {
        drawFace(m_bHover ? m_dibHover : m_dibFace, 0, 0);
        if (hasIcon) p.drawPixmap(iconRect.topLeft(), m_bHover ? hoverIcon : normalIcon);
        // A flat button at rest has no frame; it appears only under the pointer.
        if (m_bBorder && (m_bHover || !m_bFlat)) {
            if (isDefault()) {
                DrawEdge(p, item, Edge::Sunken, sys);
                DrawEdge(p, item.adjusted(1, 1, -1, -1), Edge::Raised, sys);
            } else if (m_bFlat) {
                Frame1(p, item, sys.highlight, sys.shadow);
            } else {
                DrawEdge(p, item, Edge::Raised, sys);
            }
        }
    }
    if (hasFocus() && m_nBorder > 0) {
        const QRect f = item.adjusted(m_nBorder, m_nBorder, -m_nBorder, -m_nBorder);
        m_dibFocusH.Draw(&p, f.left() + 1, f.top());
        m_dibFocusH.Draw(&p, f.left() + 1, f.bottom());
        m_dibFocusV.Draw(&p, f.left(), f.top() + 1);
        m_dibFocusV.Draw(&p, f.right(), f.top() + 1);
    }
    p.setPen(m_crText);
    p.drawText(text, static_cast<int>(flags | Qt::TextSingleLine), label);
}

CShadeIconButton* MakeShadeButton(QWidget* parent, const QRect& rect, const QString& text,
                                  const ShadeWindowStyle& style) {
    auto* b = new CShadeIconButton(parent);
    b->setText(text);
    b->setGeometry(rect);
    // Must follow setGeometry, since the faces are built at the button's size at this moment.
    b->PreSubclassWindow(style);
    return b;
}
