/*
 * Converts text between UTF-16 and other encodings through one iconv loop that works on raw bytes.
 * The two code page functions choose the encoding names, the size of the input unit to skip on an
 * error and the replacement, while a pair of helpers turns UTF-16 strings into little-endian bytes
 * and back. The remaining public functions only fix the code page number.
 */
#include "platform/core/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Numbers without a case of their own, 0 and 65001 among them, fall to UTF-8.
const char* IconvName(int codePage) {
    switch (codePage) {
        case 949:
            return "CP949";
        case 932:
            return "CP932";
        case 1252:
            return "CP1252";
        default:
            return "UTF-8";
    }
}

// Converts with iconv, replacing each undecodable input unit by `replacement` (already in the target
// encoding).
std::string Convert(const char* to, const char* from, const char* in, std::size_t inLen, std::size_t unit,
                    const std::string& replacement) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    // A pair of encodings iconv cannot open yields an empty string, the same result as empty
    // input.
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    std::vector<char> buf(4096);
    char* src = const_cast<char*>(in);
    std::size_t left = inLen;
    while (left > 0) {
        char* dst = buf.data();
        std::size_t room = buf.size();
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
        if (r == static_cast<std::size_t>(-1)) {
            // The output buffer was full and the input is fine: src and left already stand past
            // what was converted, so the loop resumes there with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence): replace one unit and go on.
            out += replacement;
            // Only one unit is dropped, so reading resumes at the very next one: the UTF-8 bytes
            // FF 41 give U+FFFD and then A.
            std::size_t step = std::min(unit, left);
            src += step;
            left -= step;
            // Puts the converter back in its initial state, so the broken sequence cannot affect
            // what follows.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf.data();
    std::size_t room = buf.size();
    // With the input used up, this call writes out anything the converter still holds.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    iconv_close(cd);
    return out;
}

std::u16string FromBytes(const std::string& s) {
    // The halving rounds down, so an odd last byte is dropped.
    std::u16string r(s.size() / 2, u'\0');
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<char16_t>(static_cast<unsigned char>(s[2 * i]) |
                                     (static_cast<unsigned char>(s[2 * i + 1]) << 8));
    return r;
}

std::string ToBytes(std::u16string_view t) {
    std::string s(t.size() * 2, '\0');
    for (std::size_t i = 0; i < t.size(); ++i) {
        s[2 * i] = static_cast<char>(t[i] & 0xFF);
        s[2 * i + 1] = static_cast<char>(t[i] >> 8);
    }
    return s;
}

// U+FFFD with its low byte first, because Convert appends it to bytes that FromBytes decodes
// afterwards.
const std::string kReplacementLe("\xFD\xFF", 2);

}  // namespace

std::u16string CodePageToUtf16(int codePage, std::string_view bytes) {
    return FromBytes(Convert("UTF-16LE", IconvName(codePage), bytes.data(), bytes.size(), 1, kReplacementLe));
}

std::string Utf16ToCodePage(int codePage, std::u16string_view text) {
    std::string le = ToBytes(text);
    return Convert(IconvName(codePage), "UTF-16LE", le.data(), le.size(), 2, "?");
}

std::u16string Cp949ToUtf16(std::string_view bytes) {
    return CodePageToUtf16(949, bytes);
}
std::string Utf16ToCp949(std::u16string_view text) {
    return Utf16ToCodePage(949, text);
}
std::u16string Utf8ToUtf16(std::string_view bytes) {
    return CodePageToUtf16(65001, bytes);
}
std::string Utf16ToUtf8(std::u16string_view text) {
    return Utf16ToCodePage(65001, text);
}
