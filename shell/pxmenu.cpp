/*
 * Draws and measures menu items in a flat look, on top of a new instance of the application's
 * current style. Qt asks for sizes through sizeFromContents and pixelMetric and paints through
 * drawPrimitive and drawControl; what these don't claim goes on to the base style. An item's
 * picture is found from its place in the menu: that gives the action, the action a command number,
 * and the number a cached set of pictures made from one drawing. The source of drawings is shared
 * by the whole program, and replacing it affects commands already cached only after ClearIcons.
 */
#include "shell/pxmenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <cmath>

#include "res/menu_icons.h"
#include "shell/menu_builder.h"

namespace {

// A local static is constructed at first use, so the drawings can be set before there is any
// PXMenu. The reference lets SetMenuIconDrawings replace them in place.
MenuIconDrawings& Drawings() {
    static MenuIconDrawings drawings;
    return drawings;
}

// With c = 100 and f = 0.3 this is 100 + 46.5, cut to 146; c = 255 stays 255.
int Lighten(int c, double f) {
    return static_cast<int>(std::trunc(c + f * (255 - c)));
}

// Applies `fn` to every pixel that is not the background; the background becomes transparent.
template <class Fn>
QImage Variant(const QImage& onFace, Fn fn) {
    QImage src = onFace.convertToFormat(QImage::Format_ARGB32);
    // Pixel (1, 1) is read next, so a smaller or null image gives a null result, which later
    // counts as no picture.
    if (src.width() < 2 || src.height() < 2) return {};
    const QRgb background = src.pixel(1, 1) | 0xFF000000u;
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            // Alpha is forced to opaque on both sides, so pixels are compared by colour alone. A
            // pixel inside the drawing that has exactly the background's colour becomes
            // transparent too.
            const QRgb px = src.pixel(x, y) | 0xFF000000u;
            out.setPixel(x, y, px == background ? 0u : fn(QColor(px)).rgb());
        }
    return out;
}

QImage OnFace(const QImage& drawing, const QColor& face, int w, int h) {
    QImage out(w, h, QImage::Format_ARGB32);
    // The fill must come first: transparent parts of the drawing then show the face colour, which
    // Variant can recognise as background.
    out.fill(face);
    QPainter p(&out);
    p.drawImage(QRect(0, 0, w, h), drawing);
    return out;
}

// The command of the item the option describes, from the menu's action there.
int CommandAt(const QStyleOption* option, const QWidget* widget) {
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (!menu) return 0;
    const QAction* a = menu->actionAt(option->rect.center());
    return a ? MenuBuilder::CommandId(a) : 0;
}

}  // namespace

QColor BlendWithWhite(const QColor& c, double f) {
    // Written as a negated range so that a NaN factor also returns the colour unchanged.
    if (!(f > 0.0 && f <= 1.0)) return c;
    return QColor(Lighten(c.red(), f), Lighten(c.green(), f), Lighten(c.blue(), f));
}

QImage MakePaleIcon(const QImage& onFace) {
    return Variant(onFace, [](const QColor& c) { return BlendWithWhite(c, 0.3); });
}

QImage MakeShadowIcon(const QImage& onFace, const QColor& shadow) {
    // The pixel's own colour is ignored, so the result is a silhouette in one colour: a shadow
    // channel of 128 becomes 128 + 62.23, cut to 190.
    return Variant(onFace, [&](const QColor&) { return BlendWithWhite(shadow, 0.49); });
}

QImage MakeGreyIcon(const QImage& onFace, const QColor& shadow) {
    return Variant(onFace, [&](const QColor& c) {
        // Brightness sets the factor: a white pixel gives 1 and comes out white, a black one gives
        // 0, which BlendWithWhite passes through as the plain shadow colour.
        return BlendWithWhite(shadow, (c.red() + c.green() + c.blue()) / 3.0 / 255.0);
    });
}

void SetMenuIconDrawings(MenuIconDrawings drawings) {
    Drawings() = std::move(drawings);
}

QImage MenuIconDrawing(int iconId) {
    // Calling an empty std::function throws, hence the test.
    return Drawings() ? Drawings()(iconId) : QImage();
}

// The proxy takes ownership of the style it is given, so it gets a new one made by name and not
// the object the application is using. A QApplication must exist by then.
PXMenu::PXMenu() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

// Fills the cache on the first request for a command, with an empty set if there is no drawing, so
// the lookup isn't repeated. The returned reference survives later insertions, as std::map doesn't
// move its elements, but not ClearIcons.
const PXMenu::CommandIcons& PXMenu::IconsOf(int command) const {
    auto it = m_icons.find(command);
    if (it != m_icons.end()) return it->second;
    CommandIcons icons;
    const QImage drawing = command > 0 ? MenuIconDrawing(MenuIconId(command)) : QImage();
    if (!drawing.isNull()) {
        const QPalette pal = QApplication::palette();
        // Every picture of a command comes from the one drawing, so hover and rest always agree.
        const QImage face = OnFace(drawing, pal.color(QPalette::Button), m_nIconX, m_nIconY);
        icons.normal = Variant(face, [](const QColor& c) { return c; });
        icons.pale = MakePaleIcon(face);
        icons.shadow = MakeShadowIcon(face, pal.color(QPalette::Dark));
        icons.grey = MakeGreyIcon(face, pal.color(QPalette::Dark));
    }
    return m_icons.emplace(command, std::move(icons)).first->second;
}

int PXMenu::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (qobject_cast<const QMenu*>(widget)) {
        switch (metric) {
            case PM_SmallIconSize:
                return m_nIconX;
            case PM_MenuPanelWidth:
                return 1;
            case PM_MenuHMargin:
            case PM_MenuVMargin:
                return 0;
            default:
                break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int PXMenu::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* data) const {
    // The pointer may rest on a disabled item (it is drawn unhighlighted), as on the menus this look
    // comes from.
    if (hint == SH_Menu_AllowActiveAndDisabled && qobject_cast<const QMenu*>(widget)) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

QSize PXMenu::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                               const QWidget* widget) const {
    // The cast is tested here because MeasureItem uses the result of its own cast without a test.
    if (type == CT_MenuItem && qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        QSize out;
        MeasureItem(option, size, widget, &out);
        return out;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void PXMenu::MeasureItem(const QStyleOption* option, const QSize&, const QWidget* widget, QSize* out) const {
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
        // Any width: the menu gives every item the column's width (and drops an empty size).
        *out = QSize(1, 3);
        return;
    }
    const QFontMetrics fm(widget ? widget->font() : mi->font);
    // The label only: the menu adds the shortcut column after it.
    QString label = mi->text.section(QLatin1Char('\t'), 0, 0);
    // A mnemonic's & is not drawn, so it is not measured. A 60-pixel label gives 60 + 24 + 7 + 8 +
    // 24 = 123; DrawItemFlat takes the same 63 off again for its text rectangle, so the two must
    // change together.
    const int textWidth = fm.horizontalAdvance(label.remove(QLatin1Char('&')));
    // The menu bar's own height, as the platform would give it.
    const int barHeight = fm.height() + 6;
    *out = QSize(textWidth + m_nIconX + kGutterExtra + 8 + m_nIconX,
                 std::max(barHeight, m_nIconY + kGutterExtra));
}

void PXMenu::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (qobject_cast<const QMenu*>(widget) && (element == PE_PanelMenu || element == PE_FrameMenu)) {
        if (element == PE_PanelMenu) painter->fillRect(option->rect, Background());
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void PXMenu::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                         const QWidget* widget) const {
    if (element == CE_MenuItem && qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        DrawItemFlat(option, painter, widget);
        return;
    }
    if (element == CE_MenuEmptyArea && qobject_cast<const QMenu*>(widget)) {
        painter->fillRect(option->rect, Background());
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void PXMenu::DrawFlatCheck(QPainter* p, const QRect& cell, bool radio, bool selected, const QColor& h) const {
    p->fillRect(cell, BlendWithWhite(h, selected ? 0.55 : 0.85));
    p->setPen(h);
    p->drawRect(cell.adjusted(0, 0, -1, -1));
    const int x = cell.left() + (cell.width() < 6 ? 0 : cell.width() / 2 - 3);
    const int y = cell.top() + (cell.height() < 6 ? 0 : cell.height() / 2 - 3);
    const QColor mark = QApplication::palette().color(QPalette::Text);
    if (radio) {
        p->setPen(Qt::NoPen);
        p->setBrush(mark);
        p->drawEllipse(QRect(x, y, 6, 6));
        p->setBrush(Qt::NoBrush);
        return;
    }
    // Seven strokes, each one pixel higher than in the plain check mark.
    static constexpr int kFrom[7] = {2, 3, 4, 3, 2, 1, 0};
    // Each stroke is 3 pixels tall; the lowest is i = 2, from y + 3 to y + 5, and the last one
    // reaches up to y - 1.
    static constexpr int kTo[7] = {5, 6, 7, 6, 5, 4, 3};
    for (int i = 0; i < 7; ++i) p->fillRect(QRect(x + i, y + kFrom[i] - 1, 1, kTo[i] - kFrom[i]), mark);
}

// Paints one item back to front: row and gutter, icon cell, text, submenu arrow. Enabled, selected
// and checked together choose the cell's colours and the icon's offset. The painter's state is
// saved first and restored on both ways out.
void PXMenu::DrawItemFlat(const QStyleOption* option, QPainter* p, const QWidget* widget) const {
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const QRect r = mi->rect;
    const QColor h = mi->palette.color(QPalette::Active, QPalette::Highlight);
    const QColor pale = BlendWithWhite(h, 0.85);
    const bool enabled = mi->state & State_Enabled;
    // A disabled item never shows as selected.
    const bool selected = enabled && (mi->state & State_Selected);
    const bool checked = mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked;
    const QRect gutter(r.left(), r.top(), kGutter, r.height());
    p->save();

    if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
        p->fillRect(r, Background());
        p->fillRect(gutter, GutterColor());
        // MeasureItem asks for 3 pixels, so at that height the dark line falls on the second row
        // and the light one on the third.
        const int y = r.top() + r.height() / 2;
        p->setPen(mi->palette.color(QPalette::Dark));
        p->drawLine(r.left() + kGutter + 7, y, r.right(), y);
        p->setPen(mi->palette.color(QPalette::Light));
        p->drawLine(r.left() + kGutter + 7, y + 1, r.right(), y + 1);
        p->restore();
        return;
    }
    if (selected) {
        p->fillRect(r, pale);
        p->setPen(h);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        p->fillRect(r, Background());
        p->fillRect(gutter, GutterColor());
    }

    const QRect cell(r.left() + 1, r.top() + 1, kGutter - 3, r.height() - 2);
    // In a row 31 high both offsets are (31 - 24 + 1) / 2 = 4, which keeps the 24-pixel picture,
    // and its shadow one pixel further on, inside the 28-pixel cell.
    const QPoint at(r.left() + (kGutter - m_nIconX + 1) / 2, r.top() + (r.height() - m_nIconY + 1) / 2);
    const CommandIcons& icons = IconsOf(CommandAt(option, widget));
    QImage own;
    if (!mi->icon.isNull()) own = mi->icon.pixmap(m_nIconX, m_nIconY).toImage();
    // The action's own icon wins over the command's drawing. The pale, shadow and grey pictures
    // belong to the drawing, so an own icon goes without them.
    const QImage& picture = own.isNull() ? icons.normal : own;
    const bool variants = own.isNull() && icons.present();
    if (picture.isNull()) {
        if (checked) DrawFlatCheck(p, cell, mi->checkType == QStyleOptionMenuItem::Exclusive, selected, h);
    } else if (enabled) {
        // One pixel up and left looks raised against the shadow one pixel down and right; an item
        // at rest keeps the middle position.
        const QPoint up = at - QPoint(1, 1);
        if (selected && checked) {
            p->fillRect(cell, BlendWithWhite(h, 0.55));
            p->setPen(h);
            p->drawRect(cell.adjusted(0, 0, -1, -1));
            p->drawImage(up, picture);
        } else if (selected) {
            p->fillRect(cell, pale);
            if (variants) {
                p->drawImage(at + QPoint(1, 1), icons.shadow);
                p->drawImage(up, picture);
            } else {
                p->drawImage(at, picture);
            }
        } else if (checked) {
            p->fillRect(cell, BlendWithWhite(h, 0.85));
            p->setPen(h);
            p->drawRect(cell.adjusted(0, 0, -1, -1));
            p->drawImage(up, picture);
        } else {
            p->fillRect(cell, GutterColor());
            p->drawImage(at, variants ? icons.pale : picture);
        }
    } else {
        p->fillRect(cell, GutterColor());
        if (variants) {
            p->drawImage(at, icons.grey);
        } else {
            // Embossed: a light copy one pixel right and down under a dark one.
            QImage light = picture, dark = picture;
            for (QImage* img : {&light, &dark}) {
                QPainter q(img);
                // SourceIn keeps the image's alpha and replaces its colour, so the fill leaves a
                // silhouette in one colour.
                q.setCompositionMode(QPainter::CompositionMode_SourceIn);
                q.fillRect(img->rect(), img == &light ? mi->palette.color(QPalette::Light)
                                                      : mi->palette.color(QPalette::Dark));
            }
            p->drawImage(at + QPoint(1, 1), light);
            p->drawImage(at, dark);
        }
    }

    QColor text = mi->palette.color(QPalette::Active, QPalette::Text);
    if (!enabled) text = BlendWithWhite(mi->palette.color(QPalette::Disabled, QPalette::Text), 0.4);
    p->setPen(text);
    p->setFont(mi->font);
    const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
    // Text before the first tab is the label and text after the last one the shortcut; both are
    // drawn in the same rectangle, from opposite sides.
    const QString label = mi->text.section(QLatin1Char('\t'), 0, 0);
    const QString accel =
        mi->text.contains(QLatin1Char('\t')) ? mi->text.section(QLatin1Char('\t'), -1) : QString();
    const QRect textRect(r.left() + kGutter + 8, r.top(), r.width() - kGutter - 8 - m_nIconX, r.height());
    p->drawText(textRect, flags | Qt::AlignLeft, label);
    if (!accel.isEmpty()) p->drawText(textRect, flags | Qt::AlignRight, accel);
    if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOption arrow = *option;
        arrow.rect = QRect(r.right() - m_nIconX / 2 - 4, r.top(), 8, r.height());
        arrow.palette.setColor(QPalette::ButtonText, text);
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
    }
    p->restore();
}
