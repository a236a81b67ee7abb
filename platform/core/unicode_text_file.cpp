/*
 * Converts text between UTF-16 and 8-bit code pages, and reads and writes files through those
 * conversions. Open settles how the file is read: a UTF-16 mark sets m_bUnicode, which ReadString
 * and CountChars follow. WriteString instead follows the kUnicodeOutput flag kept from Open. The
 * code page is looked up at each read or write, so it has to be selected before the first one it
 * should affect.
 */
#include "platform/core/unicode_text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/core/codepage.h"

namespace {

// Maps -1 to 0, the number the converters are called with for the system page; other numbers pass
// through unchanged.
int PageNumber(int codePage) {
    return codePage == kSystemCodePage ? 0 : codePage;
}

// The code pages with characters missing; every other page is converted as UTF-8.
bool IsUtf8Page(int page) {
    // Page 0, the system page, counts as UTF-8 here too.
    return page != 949 && page != 932 && page != 1252;
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Wide text into the code page; a character the page lacks becomes one "#".
std::string ToCodePage(std::u16string_view text, int codePage) {
    const int page = PageNumber(codePage);
    std::string whole = Utf16ToCodePage(page, text);
    if (IsUtf8Page(page)) return whole;
    // The converter marks what it cannot map with '?': only when it did, go character by character.
    if (std::count(whole.begin(), whole.end(), '?') == std::count(text.begin(), text.end(), u'?'))
        return whole;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A surrogate pair is converted as one piece, so a missing character gives one "#" and not
        // two.
        const std::size_t len =
            IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
        const std::u16string_view piece = text.substr(i, len);
        std::string bytes = Utf16ToCodePage(page, piece);
        // A '?' of the text's own is kept. The test takes a result of several '?' as well, in case
        // one character gives more than one.
        if (piece != u"?" && !bytes.empty() && bytes.find_first_not_of('?') == std::string::npos) bytes = "#";
        out += bytes;
        i += len;
    }
    return out;
}

// Stops at the first NUL and needs a non-null source, which the callers check beforehand.
std::u16string_view TerminatedView(const char16_t* source) {
    return std::u16string_view(source);
}

}  // namespace

// ---- conversion helpers -------------------------------------------------------------------------------

int AnsiToWideText(const char* source, char16_t* destination, int capacity, int codePage) {
    if (!destination || capacity <= 0) return 0;
    // Zeroing the whole buffer supplies the terminator, which the copy below leaves out, and makes
    // the failure returns leave an empty string.
    std::fill_n(destination, capacity, u'\0');
    if (!source) return 0;
    const std::u16string wide = CodePageToUtf16(PageNumber(codePage), std::string_view(source));
    // Text is not cut to fit: four characters need a capacity of 5, and with 4 the result is 0 and
    // an empty buffer.
    if (wide.size() + 1 > static_cast<std::size_t>(capacity)) return 0;
    std::copy(wide.begin(), wide.end(), destination);
    return static_cast<int>(wide.size());
}

int WideToAnsiText(const char16_t* source, char* destination, int capacity, int codePage) {
    if (!destination || capacity < 1) return 0;
    std::fill_n(destination, capacity, '\0');
    if (!source) return 0;
    // The "#" replacement happens before the size check, so the check sees the final bytes.
    const std::string bytes = ToCodePage(TerminatedView(source), codePage);
    if (bytes.size() + 1 > static_cast<std::size_t>(capacity)) return 0;
    std::copy(bytes.begin(), bytes.end(), destination);
    return static_cast<int>(bytes.size());
}

int WideToAnsiSize(const char16_t* source, int codePage) {
    if (!source) return 0;
    // Runs the full conversion, since the length is known only after replacement. An empty string
    // gives 1, which keeps it apart from the 0 of a null source.
    const std::size_t size = ToCodePage(TerminatedView(source), codePage).size() + 1;
    return size > static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<int>(size);
}

bool FloatToWideText(float value, char16_t* destination, int scratchSize) {
    if (!destination) return true;
    // to_chars rounds exactly as "%.1f" does in the C locale and never looks at the process locale.
    char text[64];
    // The last byte of the buffer is held back for the terminator. The longest finite float takes
    // 42 characters: a sign, 39 digits and ".0".
    const auto r =
        std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::fixed, 1);
    std::size_t len = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - text) : 0;
    const int scratch = std::clamp(scratchSize, 0, kFloatTextChars);
    // Cuts the text as a smaller scratch buffer would: 12.34 becomes "12.3", and a scratch size of
    // 4 leaves "12.". A size of 0 or less leaves an empty string.
    len = scratch <= 0 ? 0 : std::min(len, static_cast<std::size_t>(scratch - 1));
    text[len] = '\0';
    // Zeroes all kFloatTextChars of the destination whatever scratchSize is, so the destination
    // must have that full room.
    AnsiToWideText(text, destination, kFloatTextChars, kSystemCodePage);
    return true;
}

// ---- the file ------------------------------------------------------------------------------------------

UnicodeTextFile::~UnicodeTextFile() {
    Close();
}

// Clearing the pointer makes a repeated call harmless; Open and the destructor call this whether
// or not a file is open.
void UnicodeTextFile::Close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

bool UnicodeTextFile::Open(const std::string& path, unsigned flags, std::string* error) {
    Close();
    m_bUnicode = false;
    // kModeRead is 0, so reading only shows as the absence of the write bits.
    const bool writes = (flags & (kModeWrite | kModeReadWrite)) != 0;
    const bool creates = (flags & kModeCreate) != 0;
    if ((flags & kTypeText) && !writes && !creates) {
        // A file that cannot be opened for the test is simply not UTF-16; the open below reports it.
        if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
            unsigned char mark[2] = {0, 0};
            const std::size_t got = std::fread(mark, 1, 2, probe);
            std::fclose(probe);
            // A file shorter than two bytes cannot hold the mark and is read as 8-bit text.
            if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
                m_bUnicode = true;
                flags = (flags & ~static_cast<unsigned>(kTypeText)) | kTypeBinary;
            }
        }
    }
    m_nOpenFlags = flags;
    // Line ends are kept as they are in both modes: the reader strips "\r\n" itself.
    if (creates && (flags & kModeNoTruncate)) {
        // "r+b" keeps the contents but needs an existing file; "w+b" then creates a missing one.
        m_pFile = std::fopen(path.c_str(), "r+b");
        if (!m_pFile) m_pFile = std::fopen(path.c_str(), "w+b");
    } else if (creates) {
        m_pFile = std::fopen(path.c_str(), (flags & kModeReadWrite) ? "w+b" : "wb");
    } else {
        // Without kModeCreate a file opened for writing must already exist, and its contents are
        // kept.
        m_pFile = std::fopen(path.c_str(), writes ? "r+b" : "rb");
    }
    if (!m_pFile) {
        if (error) *error = std::strerror(errno);
        // The test above may have set this before the real open failed.
        m_bUnicode = false;
        return false;
    }
    struct stat st {};
    // On Linux a directory can be opened for reading and fails only at the first read, so it is
    // turned down here.
    if (fstat(fileno(m_pFile), &st) == 0 && S_ISDIR(st.st_mode)) {
        Close();
        m_bUnicode = false;
        if (error) *error = std::strerror(EISDIR);
        return false;
    }
    return true;
}

bool UnicodeTextFile::ReadString(std::u16string& line) {
    if (!m_pFile) return false;
    if (m_bUnicode) {
        // At the file's start the two bytes of the mark are stepped over, so they do not become a
        // character of the first line.
        if (ftello(m_pFile) == 0 && std::fseek(m_pFile, 2, SEEK_SET) != 0) return false;
        std::u16string text;
        // Tells an empty line from the end of the file: a lone "\n" sets it and gives an empty
        // line, while no complete unit at all gives false.
        bool any = false;
        for (;;) {
            const int lo = std::getc(m_pFile);
            if (lo == EOF) break;
            const int hi = std::getc(m_pFile);
            if (hi == EOF) break;  // an odd last byte is no character
            any = true;
            const auto unit = static_cast<char16_t>(lo | (hi << 8));
            if (unit == u'\n') break;
            text.push_back(unit);
        }
        if (!any) return false;
        line = std::move(text);
    } else {
        // The extra zeroed byte terminates a full piece of kMaxLineBytes for the conversion below.
        char bytes[kMaxLineBytes + 1] = {};
        int n = 0;
        while (n < kMaxLineBytes) {
            const int c = std::getc(m_pFile);
            if (c == EOF) break;
            bytes[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (n == 0) return false;
        std::vector<char16_t> wide(kMaxLineBytes + 1);
        const int chars = AnsiToWideText(bytes, wide.data(), static_cast<int>(wide.size()), m_nCodePage);
        // A line that converts to nothing (it starts with a NUL) reads empty, never as the line before.
        line.assign(wide.data(), static_cast<std::size_t>(chars));
    }
    // The UTF-16 branch has already dropped its "\n", so only a "\r" can be left there; the 8-bit
    // branch still holds both, and "ab\r\n" shrinks from 4 to 2.
    if (line.size() >= 2 && line[line.size() - 2] == u'\r' && line.back() == u'\n')
        line.resize(line.size() - 2);
    else if (!line.empty() && (line.back() == u'\r' || line.back() == u'\n'))
        line.pop_back();
    return true;
}

bool UnicodeTextFile::WriteString(std::u16string_view text) {
    if (!m_pFile) return false;
    std::string bytes;
    if (m_nOpenFlags & kUnicodeOutput) {
        // The position is 0 only before anything is written at the start, so later strings get no
        // mark.
        if (ftello(m_pFile) == 0) bytes = "\xFF\xFE";
        for (char16_t u : text) {
            // Low byte first, whatever the machine's own order: 'A' (0x0041) goes out as 41 00.
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
    } else {
        // Converted as NUL-terminated text, so an embedded NUL ends what is written.
        const std::u16string terminated(text);
        const int size = WideToAnsiSize(terminated.c_str(), m_nCodePage);
        // Empty text has size 1 for its terminator, so it passes and succeeds with zero bytes
        // written.
        if (size <= 0) return false;
        std::vector<char> out(static_cast<std::size_t>(size));
        const int n = WideToAnsiText(terminated.c_str(), out.data(), size, m_nCodePage);
        bytes.assign(out.data(), static_cast<std::size_t>(n));
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), m_pFile) == bytes.size();
}

int UnicodeTextFile::CountChars() const {
    if (!m_pFile) return 0;
    // What was written so far counts.
    if (m_nOpenFlags & (kModeWrite | kModeReadWrite | kModeCreate)) std::fflush(m_pFile);
    struct stat st {};
    if (fstat(fileno(m_pFile), &st) != 0) return 0;
    long long length = static_cast<long long>(st.st_size);
    // A marked file of 10 bytes counts (10 - 2) / 2 = 4 units, line ends included.
    if (m_bUnicode) length = (length - 2) / 2;
    return static_cast<int>(std::clamp<long long>(length, 0, INT_MAX));
}
