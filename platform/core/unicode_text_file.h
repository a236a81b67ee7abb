// A text file that reads UTF-16 little-endian files behind a byte-order mark and converts every other
// file from a chosen code page, with the conversion helpers other code uses on its own (8-bit text to
// wide text and back, a float as one-decimal text).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// Code page -1 stands for the system's 8-bit code page (UTF-8 here).
inline constexpr int kSystemCodePage = -1;
inline constexpr int kUtf8CodePage = 65001;

class UnicodeTextFile {
  public:
    // Open flags. The values of the first group are those of the standard text file the callers were
    // written against; kUnicodeOutput is this class's own.
    enum OpenFlags : unsigned {
        kModeRead = 0x0000,
        kModeWrite = 0x0001,
        kModeReadWrite = 0x0002,
        kModeCreate = 0x1000,
        kModeNoTruncate = 0x2000,
        kTypeText = 0x4000,
        kTypeBinary = 0x8000,
        // Writes go out as UTF-16 little-endian, behind a mark when written at the file's start.
        kUnicodeOutput = 0x100000,
    };
    // The longest 8-bit piece ReadString takes at once; a longer line arrives in several pieces.
    static constexpr int kMaxLineBytes = 4095;

    UnicodeTextFile() = default;
    ~UnicodeTextFile();
    UnicodeTextFile(const UnicodeTextFile&) = delete;
    UnicodeTextFile& operator=(const UnicodeTextFile&) = delete;

    // The code page for files without the mark (kSystemCodePage, 949, 932, 65001).
    void SelectCodePage(int codePage) { m_nCodePage = codePage; }
    int CodePage() const { return m_nCodePage; }

    // Opens `path` (UTF-8) with `flags`. A file opened in text mode for reading only is first tested for
    // the UTF-16 mark (FF FE); with it the file is read as UTF-16 and the flags turn to binary mode.
    // False (and `error`, when given, says why) when the file cannot be opened.
    bool Open(const std::string& path, unsigned flags, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    bool IsUnicode() const { return m_bUnicode; }
    unsigned Flags() const { return m_nOpenFlags; }

    // Reads one line without its line end ("\r\n", or one "\r" or "\n"); false at the end of the file.
    // 8-bit lines longer than kMaxLineBytes arrive in pieces; a line that converts to nothing is empty.
    bool ReadString(std::u16string& line);
    // Writes `text` (no terminator) as UTF-16 with kUnicodeOutput, else in the code page. False when
    // nothing could be written.
    bool WriteString(std::u16string_view text);
    // 0 when no file is open; else the length in bytes, less the mark and halved for a UTF-16 file.
    int CountChars() const;

  private:
    std::FILE* m_pFile = nullptr;
    bool m_bUnicode = false;
    unsigned m_nOpenFlags = 0;
    int m_nCodePage = kSystemCodePage;
};

// Converts NUL-terminated 8-bit `source` in `codePage` into `destination` (`capacity` wide characters,
// terminator included), which is zeroed first. Returns the characters written without the terminator;
// 0 when a pointer is null, the capacity is not positive or the text does not fit.
int AnsiToWideText(const char* source, char16_t* destination, int capacity, int codePage);
// Converts NUL-terminated wide `source` into `destination` (`capacity` bytes, terminator included),
// zeroed first. Characters the code page lacks become "#" (UTF-8 has them all). Returns the bytes
// written without the terminator; 0 on a null pointer, a capacity below 1 or text that does not fit.
int WideToAnsiText(const char16_t* source, char* destination, int capacity, int codePage);
// The bytes, terminator included, that WideToAnsiText needs for `source`; 0 for a null source.
int WideToAnsiSize(const char16_t* source, int codePage);

// Room of FloatToWideText's destination, in wide characters.
inline constexpr int kFloatTextChars = 50;
// Writes `value` with one decimal, rounded as "%.1f" rounds and always with a point whatever the
// locale, into `destination` (kFloatTextChars wide characters). `scratchSize` bounds the 8-bit text
// (terminator included) as the callers' scratch buffer did; always true.
bool FloatToWideText(float value, char16_t* destination, int scratchSize = kFloatTextChars);
