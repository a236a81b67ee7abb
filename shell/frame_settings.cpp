/*
 * Turns the frame settings, and separately two start-up flags, into labelled text with CR LF line
 * ends and back again. Writing collects everything in one buffer that doubles the line ends;
 * reading first undoes that, then walks the text once from front to back. The labels and their
 * order in ParseFrameSettings must therefore match SerializeFrameSettings: the first mismatch
 * leaves every later field at its default. A number that is merely out of range costs at most its
 * own field. The two font names come last as raw UTF-16 and are found by the lengths written
 * earlier.
 */
#include "shell/frame_settings.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// ---- writing ------------------------------------------------------------------------------------------

class TextModeWriter {
  public:
    // Every LF byte goes out as CR LF, as a text-mode stream writes it.
    void Raw(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == '\n') m_out.push_back('\r');
            m_out.push_back(p[i]);
        }
    }
    void Text(std::string_view s) { Raw(s.data(), s.size()); }
    void Int(std::int64_t v) {
        // The longest 64-bit value takes 20 characters with its sign, so the buffer cannot run
        // short and the error code needs no check.
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        (void)ec;
        Raw(buf, static_cast<std::size_t>(end - buf));
    }
    // A COLORREF printed as the signed 32-bit value it is stored as.
    void Colour(COLORREF c) { Int(static_cast<std::int32_t>(c)); }
    void Units(const std::u16string& s) {
        for (char16_t u : s) {
            // Low byte first. The bytes pass through Raw, so a half that equals LF gains a CR as
            // well: U+AC0A is 0A AC and goes out as 0D 0A AC. The reader drops that CR before it
            // counts units.
            const char b[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
            Raw(b, 2);
        }
    }
    // Moves the text out, so it has to be the last call on a writer.
    std::string Take() { return std::move(m_out); }

  private:
    std::string m_out;
};

// ---- reading ------------------------------------------------------------------------------------------

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A scanf-like cursor over the text after CR LF has become LF. The first mismatch stops it for good.
class Scanner {
  public:
    // Keeps only a view, so the text passed in must outlive the scanner.
    explicit Scanner(std::string_view text) : m_s(text) {}
    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    std::string_view rest() const { return m_s.substr(m_pos); }

    void SkipSpace() {
        while (m_pos < m_s.size() && IsSpace(m_s[m_pos])) ++m_pos;
    }
    // Matches a format piece: white space in it skips any white space, other characters must match.
    void Literal(std::string_view lit) {
        for (char c : lit) {
            if (!m_ok) return;
            // White space in the piece also accepts none at all in the text, so a missing blank or
            // extra line ends are no mismatch.
            if (IsSpace(c)) {
                SkipSpace();
            } else if (m_pos < m_s.size() && m_s[m_pos] == c) {
                ++m_pos;
            } else {
                m_ok = false;
            }
        }
    }
    // %d / %ld: optional white space, sign and decimal digits; values beyond 64 bits fail.
    std::optional<std::int64_t> Int() {
        if (!m_ok) return std::nullopt;
        SkipSpace();
        std::size_t p = m_pos;
        bool neg = false;
        if (p < m_s.size() && (m_s[p] == '+' || m_s[p] == '-')) neg = m_s[p++] == '-';
        std::uint64_t v = 0;
        const std::size_t digits = p;
        while (p < m_s.size() && m_s[p] >= '0' && m_s[p] <= '9') {
            // Stops while v * 10 + 9 still fits in 64 unsigned bits, so the next step cannot wrap.
            if (v > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
                m_ok = false;
                return std::nullopt;
            }
            v = v * 10 + static_cast<std::uint64_t>(m_s[p++] - '0');
        }
        // No digits after the sign is a mismatch too. The magnitude is held to the signed maximum,
        // which makes the negation below free of overflow, at the price of refusing the lowest
        // 64-bit value.
        if (p == digits || v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            m_ok = false;
            return std::nullopt;
        }
        m_pos = p;
        const auto sv = static_cast<std::int64_t>(v);
        return neg ? -sv : sv;
    }
    // Exactly one line end.
    bool LineEnd() {
        if (m_ok && m_pos < m_s.size() && m_s[m_pos] == '\n') {
            ++m_pos;
            return true;
        }
        m_ok = false;
        return false;
    }
    // Up to `units` raw UTF-16LE code units; fewer when the text ends first.
    std::u16string Units(std::int64_t units) {
        std::u16string out;
        // Needs two bytes for each unit, so an odd last byte is left unread. The loop ends with
        // the text however large the count is, and running short does not clear m_ok; callers
        // compare the size they get with the size they asked for.
        while (units-- > 0 && m_pos + 1 < m_s.size()) {
            // Through unsigned char, because a negative char would spread its sign bits over the
            // other half of the unit.
            const auto lo = static_cast<unsigned char>(m_s[m_pos]);
            const auto hi = static_cast<unsigned char>(m_s[m_pos + 1]);
            out.push_back(static_cast<char16_t>(lo | (hi << 8)));
            m_pos += 2;
        }
        return out;
    }

  private:
    std::string_view m_s;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Text-mode reading: CR LF becomes LF (the exact inverse of the writer's translation).
std::string FromTextMode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the CR directly before an LF goes. A CR that was data survives: 0D 0A in a name is
        // written as 0D 0D 0A and comes back as 0D 0A.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(bytes[i]);
    }
    return out;
}

// Only plain 24-bit colours are taken. The writer prints a colour with its top byte set as it is,
// 0xFF000000 as -16777216 for one, and reading that back leaves the field at its default.
bool ValidColour(std::int64_t v) {
    return v >= 0 && v <= 0xFFFFFF;
}
bool ValidInt(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Stores scanned numbers into fields and tells two failures apart. A mismatch stops the scanner,
// so this field and all later ones keep their values; a number outside a field's range clears only
// `complete`, and reading goes on with the next field.
struct Reader {
    Scanner sc;
    bool complete = true;

    // Once the scanner has stopped, this returns nothing on every further call, so callers need no
    // check of their own between fields.
    std::optional<std::int64_t> Next(std::string_view literalBefore) {
        sc.Literal(literalBefore);
        auto v = sc.Int();
        if (!v) complete = false;
        return v;
    }
    void Colour(std::string_view lit, COLORREF& out) {
        if (auto v = Next(lit); v && ValidColour(*v))
            out = static_cast<COLORREF>(*v);
        else if (v)
            complete = false;
    }
    void Int(std::string_view lit, int& out, std::int64_t lo = std::numeric_limits<std::int32_t>::min(),
             std::int64_t hi = std::numeric_limits<std::int32_t>::max()) {
        // A missing number was already recorded by Next; the branch for a present v handles one
        // that is out of range. The range is tested in 64 bits, before the cast could cut the
        // value.
        if (auto v = Next(lit); v && ValidInt(*v) && *v >= lo && *v <= hi)
            out = static_cast<int>(*v);
        else if (v)
            complete = false;
    }
    void Byte(std::string_view lit, std::uint8_t& out, int lo, int hi) {
        if (auto v = Next(lit); v && *v >= lo && *v <= hi)
            out = static_cast<std::uint8_t>(*v);
        else if (v)
            complete = false;
    }
    void Flag(std::string_view lit, int& out) {
        // Any nonzero number within int range becomes 1, so 7 reads as 1.
        if (auto v = Next(lit); v && ValidInt(*v))
            out = *v != 0 ? 1 : 0;
        else if (v)
            complete = false;
    }
    void FlagByte(std::string_view lit, std::uint8_t& out) {
        // Starts from the present value, so a failed read writes the same flag back.
        int f = out;
        Flag(lit, f);
        out = static_cast<std::uint8_t>(f);
    }
};

}  // namespace

std::string SerializeFrameSettings(const FrameSettings& s) {
    TextModeWriter w;
    w.Text("FG"), w.Colour(s.m_clrFore), w.Text(" BG"), w.Colour(s.m_clrBack), w.Text(" TX"),
        w.Colour(s.m_clrText);
    w.Text(" pFG"), w.Colour(s.m_clrPrevFore), w.Text(" pBG"), w.Colour(s.m_clrPrevBack);
    w.Text("\nFG: "), w.Int(s.m_nFgValue), w.Text(" X"), w.Int(s.m_nFgX), w.Text(" Y"), w.Int(s.m_nFgY);
    w.Text("\nBG: "), w.Int(s.m_nBgValue), w.Text(" X"), w.Int(s.m_nBgX), w.Text(" Y"), w.Int(s.m_nBgY);
    w.Text("\nTX: "), w.Int(s.m_nTxValue), w.Text(" X"), w.Int(s.m_nTxX), w.Text(" Y"), w.Int(s.m_nTxY);
    // The name lengths are counted in UTF-16 units, not bytes, and are written here because the
    // names themselves carry no terminator.
    w.Text("\nFontSize "), w.Int(s.m_nFontSize), w.Text(" "),
        w.Int(static_cast<std::int64_t>(s.m_strFontFace.size()));
    w.Text(" "), w.Int(static_cast<std::int64_t>(s.m_strFontStyle.size())), w.Text("\n");
    w.Text("\nFontStrikeOut "), w.Int(s.m_bStrikeOut);
    w.Text("\nFontUnderLine "), w.Int(s.m_bUnderline);
    w.Text("\n"), w.Int(s.m_nBrushWidth), w.Text(" "), w.Int(s.m_nBrushTip);
    // Widened before the sign is dropped, since the lowest int has no positive counterpart. The
    // file holds only the size of the gap, without its sign.
    const std::int64_t gap = s.m_nGridGap < 0 ? -static_cast<std::int64_t>(s.m_nGridGap) : s.m_nGridGap;
    w.Text("\nGGap"), w.Int(gap), w.Text(" GClr"), w.Colour(s.m_clrGrid), w.Text(" Cur"),
        w.Int(s.m_nCursorType);
    w.Text(" Pnt"), w.Int(s.m_nPointShape), w.Text(" "), w.Colour(s.m_clrOutline), w.Text(" "),
        w.Colour(s.m_clrOutline2);
    w.Text("\nFog "), w.Int(s.m_nFog);
    w.Text("\nTranspRep "), w.Int(s.m_nTranspHatch);
    w.Text("\nFolder: 0");
    w.Text("\nUD "), w.Int(s.m_bUpdateCheck);
    w.Text("\nRS "), w.Int(s.m_bSelTone);
    w.Text("\nWS "), w.Int(s.m_bWsFlag3), w.Text(" "), w.Int(s.m_bShowOpenAtStart), w.Text(" "),
        w.Int(s.m_bPreviewAutoClose);
    // The names stay at the very end: their raw bytes may look like digits, blanks or labels,
    // which would mislead the scan of anything placed after them.
    w.Text("\n"), w.Units(s.m_strFontFace);
    w.Text("\n"), w.Units(s.m_strFontStyle);
    return w.Take();
}

// Returns a usable FrameSettings for any input, even empty, because it starts from the defaults
// and replaces only what reads well. `complete` may be null; otherwise it tells whether every item
// was found and accepted.
FrameSettings ParseFrameSettings(std::string_view bytes, bool* complete) {
    FrameSettings s;
    // Has to live as long as the reader below, whose scanner only views it.
    const std::string text = FromTextMode(bytes);
    Reader r{Scanner(text)};
    r.Colour("FG", s.m_clrFore);
    r.Colour(" BG", s.m_clrBack);
    r.Colour(" TX", s.m_clrText);
    r.Colour(" pFG", s.m_clrPrevFore);
    r.Colour(" pBG", s.m_clrPrevBack);
    r.Int("\nFG:", s.m_nFgValue), r.Int(" X", s.m_nFgX), r.Int(" Y", s.m_nFgY);
    r.Int("\nBG:", s.m_nBgValue), r.Int(" X", s.m_nBgX), r.Int(" Y", s.m_nBgY);
    r.Int("\nTX:", s.m_nTxValue), r.Int(" X", s.m_nTxX), r.Int(" Y", s.m_nTxY);
    // A font size below 2 reads as 2; a size no font has is left at its default.
    if (auto v = r.Next("\nFontSize"); v && *v <= 1000)
        s.m_nFontSize = static_cast<int>(*v < 2 ? 2 : *v);
    else if (v)
        r.complete = false;
    // -1 means the length was never read, which skips the names altogether; a negative length in
    // the text counts as 0.
    std::int64_t faceUnits = -1, styleUnits = -1;
    if (auto v = r.Next(" ")) faceUnits = *v < 0 ? 0 : *v;
    if (auto v = r.Next(" ")) styleUnits = *v < 0 ? 0 : *v;
    r.Flag("\n\nFontStrikeOut", s.m_bStrikeOut);
    r.Flag("\nFontUnderLine", s.m_bUnderline);
    // Clamped while still 64 bits wide: 0 gives 1 and 12 gives 8. Unlike a range failure, clamping
    // leaves `complete` alone.
    if (auto v = r.Next("\n"); v) s.m_nBrushWidth = static_cast<int>(*v < 1 ? 1 : (*v > 8 ? 8 : *v));
    r.Int(" ", s.m_nBrushTip, 0, 1);
    if (auto v = r.Next("\nGGap"); v && *v >= -40 && *v <= 40) {
        // The sign is dropped and the gap raised to at least 4: -12 gives 12 and 3 gives 4, while
        // 41 fails the test above and keeps the default.
        const std::int64_t g = *v < 0 ? -*v : *v;
        s.m_nGridGap = static_cast<int>(g < 4 ? 4 : g);
    } else if (v) {
        r.complete = false;
    }
    r.Colour(" GClr", s.m_clrGrid);
    r.Byte(" Cur", s.m_nCursorType, 0, 4);
    r.Byte(" Pnt", s.m_nPointShape, 0, 5);
    r.Colour(" ", s.m_clrOutline);
    r.Colour(" ", s.m_clrOutline2);
    r.Int("\nFog", s.m_nFog);
    r.Int("\nTranspRep", s.m_nTranspHatch, 0, 5);
    // The value is dropped, but the label and a number must still be there or the scan stops here.
    r.Next("\nFolder:");  // always 0, ignored
    r.Flag("\nUD", s.m_bUpdateCheck);
    r.Flag("\nRS", s.m_bSelTone);
    r.FlagByte("\nWS", s.m_bWsFlag3);
    r.FlagByte(" ", s.m_bShowOpenAtStart);
    r.FlagByte(" ", s.m_bPreviewAutoClose);

    // The names follow exactly one line end each: a first code unit whose low byte looks like white
    // space (U+C720 is 20 C7) belongs to the name. A name longer than the kept length is read whole
    // and cut, so the style after it is still found.
    if (r.sc.ok() && faceUnits >= 0 && styleUnits >= 0 && r.sc.LineEnd()) {
        std::u16string face = r.sc.Units(faceUnits);
        // Compared before the cut below; afterwards an overlong name would look as if the text had
        // ended early.
        const bool faceWhole = static_cast<std::int64_t>(face.size()) == faceUnits;
        if (face.size() > static_cast<std::size_t>(kMaxFontNameUnits)) face.resize(kMaxFontNameUnits);
        // An empty or shortened face leaves the default font. The style has no such guard: it is
        // stored as read, even when empty or short.
        if (faceWhole && !face.empty()) s.m_strFontFace = face;
        if (!faceWhole) r.complete = false;
        // After a short face the position of the style is unknown, so it is not looked for.
        if (faceWhole && r.sc.LineEnd()) {
            std::u16string style = r.sc.Units(styleUnits);
            if (static_cast<std::int64_t>(style.size()) != styleUnits) r.complete = false;
            if (style.size() > static_cast<std::size_t>(kMaxFontNameUnits)) style.resize(kMaxFontNameUnits);
            s.m_strFontStyle = style;
        } else {
            r.complete = false;
        }
    } else {
        r.complete = false;
    }
    // Bytes left over after the style do not count against completeness.
    if (complete) *complete = r.complete && r.sc.ok();
    return s;
}

// Gives "0 update 1" for an updateCheck of 1. The leading number is fixed at 0, so text written
// here reads back with firstShow 0.
std::string SerializeFirstShow(int updateCheck) {
    TextModeWriter w;
    w.Text("0 update ");
    w.Int(updateCheck);
    return w.Take();
}

bool ParseFirstShow(std::string_view bytes, FirstShowFlags& flags) {
    const std::string text = FromTextMode(bytes);
    Scanner sc(text);
    auto first = sc.Int();
    sc.Literal(" update");
    auto update = sc.Int();
    // Both numbers are checked before either flag is set, so on failure the caller's flags stay as
    // they were.
    if (!first || !update || !ValidInt(*first) || !ValidInt(*update)) return false;
    flags.firstShow = *first != 0 ? 1 : 0;
    flags.updateCheck = *update != 0 ? 1 : 0;
    return true;
}
