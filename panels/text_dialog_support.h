// What the text and calendar dialogs share: the face list, the preview and calendar fonts, the colour
// swatch and the line-break forms of the texts they exchange.
#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "platform/core/colour.h"
#include "platform/core/text_rasterizer.h"

class QPainter;
class QWidget;

namespace textdlg {

// The scalable font families of the system; tests replace it.
inline std::function<QStringList()> s_fontFamilies;
// Every scalable family, the greatest by UTF-16 code-unit comparison first.
QStringList ScalableFacesDescending();

// The style texts of both dialogs' style lists, after the style in use.
inline constexpr const char* kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
bool StyleIsBold(const QString& style);    // "Bold" or "Bold Italic", exactly
bool StyleIsItalic(const QString& style);  // "Italic" or "Bold Italic", exactly

// The text dialog's preview font: height 2 x size held in 34..1000, the style's weight and slant.
FontSpec TextPreviewFont(const QString& face, const QString& style, long long size, bool strikeOut,
                         bool underline);
// The calendar's font: height size + 8, at least 10, no underline or strikeout.
int CalendarFontHeight(long long size);
FontSpec CalendarFont(const QString& face, const QString& style, long long size);

// Leading decimal number of a text (spaces skipped), 0 when there is none.
long long ParseLeadingNumber(const QString& text);

// The system's scroll-bar colour, behind the text preview.
inline constexpr COLORREF kScrollBarColour = RGB(200, 200, 200);
inline QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
// The colour swatch: a one-pixel frame in the button-shadow colour, filled with the colour. `r` holds
// the Part's (left, top)-(right, bottom) edges as a QRect from left, top to right, bottom exclusive.
void DrawSwatch(QPainter& p, const QWidget& w, const QRect& r, COLORREF colour);

// Texts are exchanged with "\r\n" between lines; the edits hold "\n".
std::u16string ToCrLf(const QString& editText);
QString FromCrLf(std::u16string_view text);
// Units the text takes in its "\r\n" form.
qsizetype CrLfLength(const QString& editText);

}  // namespace textdlg
