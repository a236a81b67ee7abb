// Text layers and calendar layers: text entered through the text dialog and rendered line by line with
// the text rasteriser, text layers turned into raster layers, and month calendars.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "document/dorndoc.h"
#include "platform/core/text_rasterizer.h"

namespace {

constexpr const char* kHistoryTextEdited = "글자수정";
constexpr const char* kHistoryTextAdded = "글자입력";
constexpr const char* kHistoryCalendar = "[달력]";
constexpr int kMaxTextBytes = 700;
constexpr int kFullLineHeight = 34;
constexpr int kFaceChars = 49;

std::u16string Digits(int v) {
    std::u16string s;
    for (char c : std::to_string(v)) s.push_back(static_cast<char16_t>(c));
    return s;
}

// The text of a text layer up to its terminator, within the buffer the layer holds.
std::u16string LayerText(const LayerRecord& r) {
    // Characters are stored low byte first, so the bytes 0x00 0xAC read as U+AC00. A layer without
    // a buffer, or with a count of zero or less, gives an empty text.
    std::u16string text;
    if (!r.pText || r.nTextBytes <= 0) return text;
    const std::size_t units = static_cast<std::size_t>(r.nTextBytes);  // 2 x nTextBytes bytes
    for (std::size_t i = 0; i < units; ++i) {
        const auto u = static_cast<char16_t>(r.pText[2 * i] | (r.pText[2 * i + 1] << 8));
        if (u == 0) break;
        text.push_back(u);
    }
    if (text.size() > static_cast<std::size_t>(CDornDoc::kMaxTextChars)) text.resize(CDornDoc::kMaxTextChars);
    return text;
}

std::string AsciiPrefix(std::u16string_view text) {
    std::string s;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    for (; i < text.size() && text[i] < 0x80; ++i) s.push_back(static_cast<char>(text[i]));
    return s;
}

}  // namespace

// One set of hooks serves every document in the process, returned by reference so that it can be
// filled in from outside. While a hook is empty, EditTextLayer returns at once and
// OnInsertCalendar treats the calendar as not built.
CDornDoc::TextServices& CDornDoc::TextHooks() {
    static TextServices services;
    return services;
}

// ---- arithmetic ---------------------------------------------------------------------------------------

int CDornDoc::CountTextLines(std::u16string_view text) {
    // Counts only lines that hold characters: "a\r\n\r\nb" gives 2, and an empty text gives 0. A
    // carriage return at the very end is not counted, while one in the middle of a line counts as
    // a character.
    int lines = 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            if (length > 0) ++lines;
            length = 0;
        } else if (text[i] != u'\r' || (i + 1 < text.size() && text[i + 1] != u'\n')) {
            // The carriage return of a "\r\n" pair belongs to the break, not the line.
            ++length;
        }
    }
    if (length > 0) ++lines;
    return lines;
}

// Scales the measured height by height / 34 and drops the fraction. With aHeight 30 and height 24
// it gives 0.706 x 30 = 21; with aHeight 20 and height 17 the factor falls just below 0.5 and the
// result is 9.
int CDornDoc::TextLineHeight(int aHeight, int height) {
    if (height > kFullLineHeight) return aHeight;
    // The factor is 1/34 in single precision, just above 1/34, and the rest is worked out in double, so
    // products that are whole in exact arithmetic come out one short.
    const double f = static_cast<double>(1.0f / static_cast<float>(kFullLineHeight));
    const double v = (1.0 - static_cast<double>(kFullLineHeight - height) * f) * aHeight;
    return static_cast<int>(v);
}

// A spacing below 0.5 counts as 0.5, so a field that parsed to 0 still moves the lines apart. With
// a line height of 21, a spacing of 1.5 gives 31 and a spacing of 0 gives 10.
int CDornDoc::TextLineStep(double spacing, int lineHeight) {
    return static_cast<int>(std::max(spacing, 0.5) * lineHeight);
}

// Reads as much of the number as is valid: "1.5x" gives 1.5. Text that does not start with a
// number, or starts with a plus sign, gives 0, as do infinity and NaN, which from_chars would
// accept.
double CDornDoc::ParseTextReal(std::u16string_view text) {
    const std::string s = AsciiPrefix(text);
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
    return v;
}

// Unlike ParseTextReal it steps over a leading plus sign, which from_chars rejects. A value
// outside the int range is clamped, such as 3000000000 to 2147483647, but one that does not fit a
// long long gives 0.
int CDornDoc::ParseTextInt(std::u16string_view text) {
    const std::string s = AsciiPrefix(text);
    const char* b = s.data();
    if (!s.empty() && s[0] == '+') ++b;
    long long v = 0;
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    if (r.ec != std::errc()) return 0;
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// ---- the text command ---------------------------------------------------------------------------------

PointI CDornDoc::TextPointInLayer(int x, int y) {
    PointI p{0, 0};
    ViewToLayerPoint(p, x, y, 1, 1);
    return p;
}

// Runs the text dialog and builds a layer from its answers: edit 1 re-creates the current text
// layer, edit 0 adds a new one. The answers go into the frame's values first, because
// BuildTextLayer reads the face and font size back from there. A cancelled dialog or an empty text
// builds nothing.
void CDornDoc::EditTextLayer(int x, int y, int edit) {
    if (!IsLayerInChain(m_nCurLayer) || !TextHooks().runTextDialog) return;
    LayerRecord& cur = m_Layers.rec[m_nCurLayer];
    // Re-editing re-creates the layer as text: only a text layer is re-edited.
    if (edit == 1 && cur.nKind != kLayerText) return;
    if (x == -1) {
        x = cur.x;
        y = cur.y;
    }
    FrameValues& f = Frame();
    TextDialogRequest request;
    request.colour = f.m_clrText;
    request.txValue = f.m_nTxValue;
    request.txX = f.m_nTxX;
    request.txY = f.m_nTxY;
    request.imageWidth = m_pImage ? m_pImage->Width() : 0;
    request.imageHeight = m_pImage ? m_pImage->Height() : 0;
    if (edit == 1) {
        // The whole text comes back, not only the first nTextBytes bytes of it.
        request.text = LayerText(cur);
        f.m_nFontSize = cur.nFontSize;
        f.m_strFontFace =
            std::u16string(cur.szFace, std::find(std::begin(cur.szFace), std::end(cur.szFace), u'\0'));
        f.m_dLineSpacing = static_cast<double>(static_cast<float>(cur.nLineSpacing10) * 0.1f);
        f.m_nWidthRatio = cur.nWidthRatio;
        f.m_nTextAlign = cur.nAlign;
        request.colour = Plaxon::QuadToColorRef(cur.clrText);
    }
    if (!TextHooks().runTextDialog(*this, request) || request.text.empty()) return;

    f.m_clrText = request.colour;
    f.m_nTxValue = request.txValue;
    f.m_nTxX = request.txX;
    f.m_nTxY = request.txY;
    // The frame keeps twice the dialog's size. Size 12 becomes 24, so TextLineHeight shrinks the
    // line, while 17 becomes 34 and keeps the full height.
    f.m_nFontSize = 2 * request.size;
    f.m_strFontFace = request.face;
    f.m_strFontStyle = request.style;
    f.m_bStrikeOut = request.strikeOut;
    f.m_bUnderline = request.underline;
    f.m_dLineSpacing = ParseTextReal(request.spacingText);
    f.m_nWidthRatio = ParseTextInt(request.ratioText);
    f.m_nTextAlign = request.align;

    std::u16string text = request.text;
    if (text.size() > static_cast<std::size_t>(kMaxTextChars)) text.resize(kMaxTextChars);
    // Kept to tell whether AddLayer moved the current slot. For a new text the kind alone would
    // not show a failure, since the layer current before may be a text layer itself.
    const int slotBefore = m_nCurLayer;
    BuildTextLayer(x, y, request.font.get(), text, static_cast<int>(text.size()), edit, f.m_clrText,
                   f.m_nFontSize, f.m_dLineSpacing, f.m_nWidthRatio, f.m_nTextAlign);
    LayerRecord& built = m_Layers.rec[m_nCurLayer];
    // Nothing was built (no layer could be added or made): nothing to record.
    if (built.nKind != kLayerText || (edit == 0 && m_nCurLayer == slotBefore)) return;
    // BuildTextLayer fills in the text, face, size, position and colour; these three fields
    // complete the record before the history step is pushed. The spacing is cut to tenths, so 1.25
    // is stored as 12 and comes back as 1.2.
    built.nLineSpacing10 = static_cast<int>(f.m_dLineSpacing * 10);
    built.nWidthRatio = f.m_nWidthRatio;
    built.nAlign = f.m_nTextAlign;
    if (edit == 1)
        PushUndo(kHistoryTextEdited, kUndoTextEdited, -1);
    else
        PushUndo(kHistoryTextAdded, kUndoTextAdded, -1);
}

// Measures the text, works out its start and the layer size it needs, re-creates the current slot
// as a text layer, stores the text for later editing and draws it line by line. With existing 0 a
// layer is added first; with 1 the current one and its stored start are reused. Failures are not
// reported: EditTextLayer looks at the slot and its kind afterwards.
void CDornDoc::BuildTextLayer(int x, int y, const FontSpec* font, std::u16string_view text, int n,
                              int existing, COLORREF colour, int height, double spacing, int ratio,
                              int align) {
    n = std::clamp(n, 0, static_cast<int>(std::min<std::size_t>(text.size(), kMaxTextChars)));
    const std::u16string_view used = text.substr(0, static_cast<std::size_t>(n));
    if (align < 0 || align > 2) align = 0;
    TextRasterizer* rasterizer = GetTextRasterizer();
    const unsigned format = kTextCalcRect | static_cast<unsigned>(align);
    RectI whole{0, 0, 0, 0}, letter{0, 0, 0, 0};
    // Without a rasteriser all sizes stay 0 and nothing is drawn, but the layer is still created
    // and keeps its text.
    if (rasterizer) {
        whole = rasterizer->MeasureText(font, used, format);
        letter = rasterizer->MeasureText(font, u"A", format);
    }
    const int lines = CountTextLines(used);

    if (existing == 0 && !AddLayer(m_nCurLayer)) return;
    if (!IsLayerInChain(m_nCurLayer)) return;

    const int h = letter.bottom - letter.top;
    const int t = TextLineHeight(h, height);
    const int s = TextLineStep(spacing, t);
    const std::int64_t textHeight = static_cast<std::int64_t>(lines) * s;
    const auto textWidth = static_cast<std::int64_t>(1.5 * (whole.right - whole.left));

    const LayerRecord& cur = m_Layers.rec[m_nCurLayer];
    // A re-edit starts at the point stored by the last build; otherwise the view point is mapped,
    // which may enlarge the layer. The width and height compared below are therefore read after
    // this.
    PointI origin = existing == 1 ? PointI{cur.nTextX, cur.nTextY} : TextPointInLayer(x, y);
    std::int64_t ox = origin.x, oy = origin.y;
    // y counts upwards here, and each line is drawn one step below the one before. Three lines of
    // step 21 need 63 rows, so a start at y = 10 is raised to 63 and the lines come at 63, 42 and
    // 21.
    oy = std::max(oy, textHeight);
    ox = std::max<std::int64_t>(ox, 0);
    oy = std::max<std::int64_t>(oy, 0);
    if (ox > cur.nWidth) ox = cur.x;
    if (oy > cur.nHeight) oy = cur.y;
    ox = std::max<std::int64_t>(ox, 0);
    oy = std::max<std::int64_t>(oy, 0);

    const std::int64_t width = std::max<std::int64_t>(m_Layers.nWidth, ox + textWidth);
    const std::int64_t layerHeight = std::max<std::int64_t>(m_Layers.nHeight, oy + textHeight);
    if (width > INT32_MAX || layerHeight > INT32_MAX) return;

    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    p.alphaFill = 0;
    p.slot = m_nCurLayer;
    p.x = cur.x;
    p.y = cur.y;
    p.width = static_cast<int>(width);
    p.height = static_cast<int>(layerHeight);
    p.paletteMode = 2;
    p.canvasWidth = m_Layers.nWidth;
    p.canvasHeight = m_Layers.nHeight;
    p.resetSelection = 0;
    p.painted = 0;
    p.kind = kLayerText;
    p.link = -1;
    p.centre = static_cast<std::int64_t>(cur.x) + width < 0 ? 1 : 0;
    if (!CreateLayer(std::move(p))) return;

    LayerRecord& r = m_Layers.rec[m_nCurLayer];
    r.nTextBytes = std::min(2 * n, kMaxTextBytes);
    FreeLayerBuffer(r.pText);
    r.pText = nullptr;
    if (r.nTextBytes > 0) {
        // 2 x nTextBytes bytes always hold the (at most 699) characters and their terminator.
        r.pText = AllocLayerBufferFilled(2 * static_cast<std::size_t>(r.nTextBytes), 0);
        if (r.pText) {
            MarkLayerWritten(r);
            for (int i = 0; i < n; ++i) {
                r.pText[2 * i] = static_cast<std::uint8_t>(used[static_cast<std::size_t>(i)] & 0xFF);
                r.pText[2 * i + 1] = static_cast<std::uint8_t>(used[static_cast<std::size_t>(i)] >> 8);
            }
        } else {
            r.nTextBytes = 0;
        }
    }
    const FrameValues& f = Frame();
    std::fill(std::begin(r.szFace), std::end(r.szFace), u'\0');
    std::copy_n(f.m_strFontFace.begin(), std::min<std::size_t>(f.m_strFontFace.size(), kFaceChars), r.szFace);
    r.nFontSize = f.m_nFontSize;
    // The adjusted start is stored, not the requested one, so a re-edit begins from the same
    // point.
    r.nTextX = static_cast<int>(ox);
    r.nTextY = static_cast<int>(oy);

    LoadLayerToWorkImage(-1);
    const QuadColor quad = Plaxon::ColorRefToQuad(colour);
    r.clrText = quad;
    if (rasterizer && m_pImage) {
        std::int64_t lineY = oy;
        std::size_t start = 0;
        // Draws the characters from start up to but not including end, then moves down one step
        // even when the line was empty or out of range, so blank lines keep their space. For
        // "ab\n\nc" the calls end at 2, 3 and 5, and the c is drawn two steps below the ab.
        auto drawLine = [&](std::size_t end) {
            std::u16string_view line = used.substr(start, end - start);
            // Lines stored with "\r\n" between them are drawn as those with "\n".
            if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
            if (!line.empty() && lineY >= 0 && lineY <= INT32_MAX)
                m_pImage->RasterizeText(rasterizer, m_Layers, m_nCurLayer, static_cast<int>(ox),
                                        static_cast<int>(lineY), line, quad, font,
                                        static_cast<int>(textWidth), h, height, 1,
                                        static_cast<unsigned>(align), ratio);
            lineY -= s;
        };
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (used[i] != u'\n') continue;
            drawLine(i);
            start = i + 1;
        }
        if (start < used.size()) drawLine(used.size());
    }
    StoreWorkImageToLayer(-1, true);
}

// ---- rasterising --------------------------------------------------------------------------------------

void CDornDoc::RasterizeLayer(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    // The layer is re-created in the current slot, so only the current layer can be converted.
    if (layer != m_nCurLayer || !IsLayerInChain(layer)) return;
    const LayerRecord& src = m_Layers.rec[layer];
    if (src.nKind != kLayerText || !src.pTrans) return;
    // CreateLayer replaces the slot's buffers, so the coverage plane and the colour are copied out
    // first. They are enough to rebuild the picture: the text has one colour, and the plane gives
    // the shape of the letters.
    const std::vector<std::uint8_t> alpha(src.pTrans, src.pTrans + src.nPlaneSize);
    const QuadColor colour = src.clrText;

    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    // The canvas depth: a raster layer's rows have the depth of every other layer.
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    p.alphaFill = 0;
    p.slot = layer;
    p.x = src.x;
    p.y = src.y;
    p.width = src.nWidth;
    p.height = src.nHeight;
    p.paletteMode = 2;
    p.canvasWidth = m_Layers.nWidth;
    p.canvasHeight = m_Layers.nHeight;
    p.resetSelection = 1;
    p.painted = src.bPainted != 0 ? 1 : 0;
    p.kind = kLayerRaster;
    p.link = -1;
    p.centre = 0;
    if (!CreateLayer(std::move(p))) return;

    LayerRecord& r = m_Layers.rec[layer];
    r.clrText = colour;
    // On an indexed canvas the pixel goes through the work image.
    const bool indexed = m_Layers.nPalColors != 0;
    if (indexed) LoadLayerToWorkImage(layer);
    // Every pixel gets the text colour, also those outside the letters; the saved plane copied in
    // below decides what shows.
    for (int yy = 0; yy < r.nHeight; ++yy)
        for (int xx = 0; xx < r.nWidth; ++xx) Plaxon::PaintLayerPixel(xx, yy, colour, m_Layers, layer);
    if (indexed) StoreWorkImageToLayer(layer, false);
    MarkLayerWritten(r);
    // Comes last, so it overwrites whatever painting and storing left in the plane. The smaller of
    // the two sizes is used, which keeps the copy inside both buffers.
    std::memcpy(r.pTrans, alpha.data(),
                std::min<std::size_t>(alpha.size(), static_cast<std::size_t>(r.nPlaneSize)));

    if (Host().HasLayerPanel()) Host().HideLayerRows();
    StoreCommittedSnapshot(layer);
    StorePreviewSnapshot(layer);
    Host().ResetToolButtons();
    Frame().m_nCurTool = -1;
    Host().InvalidateView(*this, false);
}

void CDornDoc::OnRasterizeLayer() {
    RasterizeLayer(m_nCurLayer);
}

// ---- calendars ----------------------------------------------------------------------------------------

void CDornDoc::OnInsertCalendar() {
    if (!Host().SelectTool(kCmdInsertCalendar)) return;
    FrameValues& f = Frame();
    f.m_nCurTool = kCmdInsertCalendar;
    const RectI bar = Host().ToolBarRect();
    f.m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 2 + 6;
    // Remembers that the timer was stopped here, so it is started again only in that case, and
    // then only if the selection is still there after the dialog.
    const bool outline = m_bSelection && Host().HasActiveView(*this);
    if (outline) Host().StopOutlineTimer(*this);
    RestoreCommittedSnapshot(true, m_nCurLayer);
    StorePreviewSnapshot(m_nCurLayer);
    const bool built = TextHooks().runCalendarDialog && TextHooks().runCalendarDialog(*this);
    if (built) PushUndo(kHistoryCalendar, kUndoLayerAdded, -1);
    // The outline stopped for the dialog runs again.
    if (outline && m_bSelection) Host().StartOutlineTimer(*this, 400);
    OnMoveRasterTool();
}

// Lays out the title, the weekday names and the day numbers as a list of strings with positions,
// then re-creates the slot as a raster layer and draws the list into it. The parameter first is
// the column of day 1, with 0 for Sunday, and t sets the spacing of the grid.
void CDornDoc::BuildCalendarLayer(int year, int month, int first, int days, int /*layer*/, int x, int y,
                                  const FontSpec* font, std::u16string_view monthText, int existing,
                                  COLORREF colour, int t) {
    TextRasterizer* rasterizer = GetTextRasterizer();
    RectI measured{0, 0, 0, 0};
    if (rasterizer) measured = rasterizer->MeasureText(font, monthText, kTextCalcRect);
    const int mw = measured.right - measured.left;
    const int mh = measured.bottom - measured.top;

    // Every string and its place, first, so the layer can be made large enough for all of them.
    struct Item {
        std::int64_t x, y;
        std::u16string text;
    };
    std::vector<Item> items;
    const std::int64_t pitch = t + t / 4;
    items.push_back({x, y, Digits(year) + u"년 " + Digits(month) + u"월"});
    static constexpr const char16_t* kWeekdays[7] = {u"일", u"월", u"화", u"수", u"목", u"금", u"토"};
    for (int i = 0; i < 7; ++i) items.push_back({x + i * pitch, y - pitch, kWeekdays[i]});
    int column = std::clamp(first, 0, 6);
    std::int64_t cx = x + column * pitch;
    std::int64_t row = y - 2 * pitch;
    // column counts on past 7, and each multiple of 7 ends a row. With first = 3, day 1 falls in
    // the fourth column and day 4 brings column to 7, so day 5 starts the next row at x. Single
    // digits are shifted right by a quarter of the pitch, 6 for a pitch of 25.
    for (int d = 1; d <= std::min(days, 31); ++d) {
        ++column;
        items.push_back({d < 10 ? cx + pitch / 4 : cx, row, Digits(d)});
        if (column % 7 == 0) {
            row -= pitch;
            cx = x;
        } else {
            cx += pitch;
        }
    }
    std::int64_t lowest = y;
    for (const Item& it : items) lowest = std::min(lowest, it.y);

    std::int64_t width = std::max<std::int64_t>(m_Layers.nWidth, static_cast<std::int64_t>(x) + mw);
    std::int64_t height = std::max<std::int64_t>(m_Layers.nHeight, static_cast<std::int64_t>(y) + mh);
    // The rows run downwards from the title; a layer too low for them grows by as much below (and, to stay
    // centred, above), and every row moves up by that much, so none is cut off.
    const std::int64_t grow = lowest < 0 ? -lowest : 0;
    // With y = 100 and a pitch of 25, a sixth week lies at 100 - 175 = -75, so grow is 75, that
    // row moves to 0 and the height gains 150.
    height += 2 * grow;
    // Checked before AddLayer, so a calendar that is too large adds no layer.
    if (width > INT32_MAX || height > INT32_MAX) return;

    if (existing == 0 && !AddLayer(m_nCurLayer)) return;
    if (!IsLayerInChain(m_nCurLayer)) return;
    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    p.alphaFill = 0;
    p.slot = m_nCurLayer;
    p.x = -1;
    p.y = -1;
    p.width = static_cast<int>(width);
    p.height = static_cast<int>(height);
    p.paletteMode = 2;
    p.canvasWidth = m_Layers.nWidth;
    p.canvasHeight = m_Layers.nHeight;
    p.resetSelection = 0;
    p.painted = 0;
    p.kind = kLayerRaster;
    p.link = -1;
    p.centre = 1;
    if (!CreateLayer(std::move(p))) return;

    LayerRecord& r = m_Layers.rec[m_nCurLayer];
    std::u16string name = u" [달력]";
    if (month >= 0 && month < 10) name += u" ";
    name += Digits(month) + u"월";
    std::fill(std::begin(r.szName), std::end(r.szName), u'\0');
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 99), r.szName);

    LoadLayerToWorkImage(-1);
    const QuadColor quad = Plaxon::ColorRefToQuad(colour);
    r.clrText = quad;
    if (rasterizer && m_pImage) {
        for (const Item& it : items) {
            const std::int64_t iy = it.y + grow;
            if (it.x < 0 || it.x > INT32_MAX || iy < 0 || iy > INT32_MAX) continue;
            m_pImage->DrawTextIntoLayer(rasterizer, m_Layers, m_nCurLayer, static_cast<int>(it.x),
                                        static_cast<int>(iy), it.text, quad, font, mw, mh, t, 1, 0, 100);
        }
    }
    StoreWorkImageToLayer(-1, true);
}
