// The flat look of the program's menus: a light background, a grey gutter with each command's icon, a
// pale highlight framed in the highlight colour. Menus come from tables and Qt handles mnemonics and the
// shortcut column, so this is only a style that measures and draws menu items.
#pragma once
#include <QColor>
#include <QImage>
#include <QProxyStyle>
#include <functional>
#include <map>

// Each channel c becomes trunc(c + f * (255 - c)) for 0 < f <= 1; any other f leaves the colour.
QColor BlendWithWhite(const QColor& c, double f);

// The three variants of an icon drawn on a face-coloured square; the background is the colour of pixel
// (1, 1) and comes out transparent. Pale: each other pixel lightened by 0.3. Shadow: each other pixel the
// shadow colour lightened by 0.49. Grey: the shadow colour lightened by (r + g + b) / 3 / 255 of the pixel.
QImage MakePaleIcon(const QImage& onFace);
QImage MakeShadowIcon(const QImage& onFace, const QColor& shadow);
QImage MakeGreyIcon(const QImage& onFace, const QColor& shadow);

// The drawing of an icon id; a null image when there is none. The program's drawings plug in through
// SetMenuIconDrawings; without them no command has an icon.
using MenuIconDrawings = std::function<QImage(int iconId)>;
void SetMenuIconDrawings(MenuIconDrawings drawings);
QImage MenuIconDrawing(int iconId);

class PXMenu : public QProxyStyle {
    Q_OBJECT
  public:
    static constexpr int m_nIconX = 24, m_nIconY = 24;
    static constexpr int kGutterExtra = 7;
    static constexpr int kGutter = m_nIconX + kGutterExtra;  // 31
    static QColor Background() { return QColor(245, 250, 245); }
    static QColor GutterColor() { return QColor(235, 240, 235); }

    PXMenu();

    // The four pictures of a command: normal, pale, shadow and grey (all null without a drawing).
    struct CommandIcons {
        QImage normal, pale, shadow, grey;
        bool present() const { return !normal.isNull(); }
    };
    const CommandIcons& IconsOf(int command) const;
    // Forgets the pictures made so far (new drawings were installed).
    void ClearIcons() { m_icons.clear(); }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override;

  private:
    void MeasureItem(const QStyleOption* option, const QSize& contents, const QWidget* widget,
                     QSize* out) const;
    void DrawItemFlat(const QStyleOption* option, QPainter* p, const QWidget* widget) const;
    void DrawFlatCheck(QPainter* p, const QRect& cell, bool radio, bool selected, const QColor& h) const;
    mutable std::map<int, CommandIcons> m_icons;
};
