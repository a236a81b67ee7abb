/*
 * Turns the bytes of a name file into numbered rows and answers lookups by scanning them in order.
 * Load clears the old rows, decodes the input once and cuts it into lines; the lookup then reads
 * just the rows Load counted.
 */
#include "shell/krjp_table.h"

#include "platform/core/codepage.h"

std::u16string DecodeTextFileBytes(std::string_view bytes, int codePage) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        const bool little = b(0) == 0xFF;
        std::u16string out;
        out.reserve(bytes.size() / 2);
        // The loop starts behind the mark. Five bytes give one unit: i = 2 takes bytes 2 and 3,
        // and i = 4 fails the test.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(
                static_cast<char16_t>(little ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1))));
        return out;
    }
    return CodePageToUtf16(codePage, bytes);
}

void KrJpNameTable::Clear() {
    for (Row& r : m_rows) r = Row{};
    m_nFilled = 0;
}

void KrJpNameTable::Load(std::string_view bytes) {
    Clear();
    const std::u16string text = DecodeTextFileBytes(bytes, 949);
    std::size_t start = 0;
    int row = 0;
    while (start < text.size() && row < kRows) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        // For a last line without a newline, this moves start past the text and ends the loop.
        start = end + 1;

        // Without a '~', substr(0, npos) keeps the whole line as the Korean name and the Japanese
        // one stays empty.
        const std::size_t tilde = line.find(u'~');
        std::u16string_view korean = line.substr(0, tilde);
        std::u16string_view japanese;
        if (tilde != std::u16string_view::npos) {
            japanese = line.substr(tilde + 1);
            // The '|' ends the name; a line without one keeps the rest of the line.
            if (const std::size_t bar = japanese.rfind(u'|'); bar != std::u16string_view::npos)
                japanese = japanese.substr(0, bar);
        }
        // A blank line uses up a row too.
        m_rows[static_cast<std::size_t>(row)].korean = std::u16string(korean.substr(0, kMaxUnits));
        m_rows[static_cast<std::size_t>(row)].japanese = std::u16string(japanese.substr(0, kMaxUnits));
        ++row;
    }
    m_nFilled = row;
}

std::u16string KrJpNameTable::LookupJapaneseName(std::u16string_view korean) const {
    // With duplicate Korean names the earliest row wins.
    for (int i = 0; i < m_nFilled; ++i)
        if (m_rows[static_cast<std::size_t>(i)].korean == korean)
            return m_rows[static_cast<std::size_t>(i)].japanese;
    return u"........";
}
