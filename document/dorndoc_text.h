// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// Text layers (entered, re-edited and rendered through the text rasteriser, or turned into raster
// layers) and month calendars rendered into new raster layers.
public:
static constexpr int kCmdRasterizeLayer = 1545;
static constexpr int kCmdLayerToRaster = 1549;
static constexpr int kCmdInsertCalendar = 3379;
// Text kept with a text layer: nTextBytes is min(2 x characters, 700) and the buffer 2 x nTextBytes
// bytes, which holds the at most 699 characters the text dialog takes and a terminator.
static constexpr int kMaxTextChars = 699;

// The text dialog's exchange. In: the colour, the three exchanged values, the picture size and the text
// being re-edited (empty for a new one); the main frame holds the text settings it starts from. Out
// (after OK): the entered text and settings as the dialog's controls hold them.
struct TextDialogRequest {
    COLORREF colour = 0;
    int txValue = 0, txX = 0, txY = 0;
    int imageWidth = 0, imageHeight = 0;
    std::u16string text;
    int size = 0;  // the entered size: half the font height
    std::u16string face;
    std::u16string style;
    int strikeOut = 0;
    int underline = 0;
    std::u16string spacingText;      // a real, "%.1f"
    std::u16string ratioText;        // percent
    int align = 0;                   // 0 left, 1 centre, 2 right
    std::shared_ptr<FontSpec> font;  // the font the dialog made of its settings; null: the stock font
};
struct TextServices {
    // The text dialog; false on Cancel. Unset: nothing is entered.
    std::function<bool(CDornDoc&, TextDialogRequest&)> runTextDialog;
    // The calendar dialog, whose OK builds the calendar itself (BuildCalendarLayer); false on Cancel.
    std::function<bool(CDornDoc&)> runCalendarDialog;
};
static TextServices& TextHooks();

// The text command: edit 1 re-edits the current text layer, 0 makes a new text layer at the view point
// (x, y) (x = -1: at the current layer's position). Records "글자수정" or "글자입력".
void EditTextLayer(int x, int y, int edit);
// Renders the first n characters of `text` into a text layer: a new one above the current layer
// (existing 0, at the view point (x, y)) or the current text layer re-created at its own origin
// (existing 1). `height` is the font height, `spacing` the line spacing factor, `ratio` the width ratio
// in percent and `align` the alignment. Nothing when no layer can be made.
void BuildTextLayer(int x, int y, const FontSpec* font, std::u16string_view text, int n, int existing,
                    COLORREF colour, int height, double spacing, int ratio, int align);
// Turns a text layer (layer -1: the current one) into a raster layer of its colour with the text's
// shape as alpha; any other layer is left alone. No history step.
void RasterizeLayer(int layer);
void OnRasterizeLayer();
// The calendar command: runs the calendar dialog and records "[달력]" when it was built.
void OnInsertCalendar();
// Renders the month (`first` the weekday of the 1st, 0 Sunday; `days` in the month) with its title and
// weekday row into a new raster layer above the current one, the title's lower left corner at layer
// point (x, y) and the rows below it; the layer grows downwards when the rows would leave it. `t` is
// the font height; `monthText` the month as the dialog shows it, whose measured size the layer takes
// at least. The layer argument is not used.
void BuildCalendarLayer(int year, int month, int first, int days, int layer, int x, int y,
                        const FontSpec* font, std::u16string_view monthText, int existing, COLORREF colour,
                        int t);

// ---- the arithmetic of a text layer ----------------------------------------------------------------------
// The number of non-empty lines (a line feed ends a line; the "\r" of a "\r\n" pair is part of the
// break).
static int CountTextLines(std::u16string_view text);
// The line height for an "A" of height aHeight at font height `height`: aHeight above 34, else about
// aHeight x height / 34 (single precision).
static int TextLineHeight(int aHeight, int height);
// The line step: the spacing factor (at least 0.5) times the line height.
static int TextLineStep(double spacing, int lineHeight);
// Number texts read as the dialog's data exchange reads them: the leading number, 0 when there is none.
static double ParseTextReal(std::u16string_view text);
static int ParseTextInt(std::u16string_view text);

private:
// The view point (x, y) in the current layer (rows from the bottom), growing the layer when needed.
PointI TextPointInLayer(int x, int y);

public:
