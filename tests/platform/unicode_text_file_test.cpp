// The text file and its conversion helpers, against files iconv made (tests/fixtures/text).
#include "platform/core/unicode_text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char* name) {
    return std::string(QUILL_FIXTURES) + "/text/" + name;
}

// Binary mode keeps line ends and NULs as they are. A file that cannot be opened reads as an empty
// string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file in a private temporary folder, removed with the test.
class TempFile {
  public:
    // With no bytes given, no file is made: only the folder exists and Path names a file still to
    // be created. The writing tests start that way.
    explicit TempFile(const std::string& bytes = {}) {
        char dirTemplate[] = "/tmp/quill-textfile-XXXXXX";
        const char* made = mkdtemp(dirTemplate);
        m_dir = made ? made : "/tmp";
        m_path = m_dir + "/file.txt";
        if (!bytes.empty()) std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~TempFile() {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_dir, m_path;
};

// Collects lines until ReadString returns false. If the open fails the result is empty, just as
// for an empty file, and the flag behind `unicode` is left untouched.
std::vector<std::u16string> ReadAllLines(const std::string& path, int codePage, bool* unicode = nullptr) {
    UnicodeTextFile f;
    f.SelectCodePage(codePage);
    std::vector<std::u16string> lines;
    if (!f.Open(path, UnicodeTextFile::kModeRead | UnicodeTextFile::kTypeText)) return lines;
    if (unicode) *unicode = f.IsUnicode();
    std::u16string line;
    while (f.ReadString(line)) lines.push_back(line);
    return lines;
}

const std::vector<std::u16string> kFixtureLines = {u"abc", u"한글 줄", u"마지막"};

}  // namespace

TEST(UnicodeTextFile, ReadsFixturesInEveryEncoding) {
    struct Case {
        const char* file;
        int codePage;
        bool unicode;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        // The mark decides, whatever code page was chosen.
        {"lines_utf16le_bom.txt", 949, true, kFixtureLines},
        {"lines_utf16le_bom.txt", kSystemCodePage, true, kFixtureLines},
        {"lines_utf8.txt", kUtf8CodePage, false, kFixtureLines},
        {"lines_utf8.txt", kSystemCodePage, false, kFixtureLines},
        {"lines_cp949.txt", 949, false, kFixtureLines},
        // Without the mark UTF-16 is 8-bit text: each piece ends at its first NUL, and the pieces that
        // start with one read empty (never as the line before).
        {"lines_utf16le_nobom.txt", kSystemCodePage, false, {u"a", u"", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.codePage));
        // Starts as the opposite of the expected answer, so the check below fails if the helper
        // never set it.
        bool unicode = !c.unicode;
        EXPECT_EQ(ReadAllLines(Fixture(c.file), c.codePage, &unicode), c.lines);
        EXPECT_EQ(unicode, c.unicode);
    }
}

TEST(UnicodeTextFile, OpenFlagsAndCountChars) {
    UnicodeTextFile f;
    EXPECT_EQ(f.CountChars(), 0);
    ASSERT_TRUE(f.Open(Fixture("lines_utf16le_bom.txt"), UnicodeTextFile::kTypeText));
    EXPECT_TRUE(f.IsUnicode());
    // Finding the mark turns the text flag given to Open into the binary one.
    EXPECT_EQ(f.Flags(), static_cast<unsigned>(UnicodeTextFile::kTypeBinary));
    EXPECT_EQ(f.CountChars(), 13);  // 28 bytes less the mark, halved
    // Only a text-mode open is tested for the mark.
    ASSERT_TRUE(f.Open(Fixture("lines_utf16le_bom.txt"), UnicodeTextFile::kTypeBinary));
    // The file is opened again without a Close in between. The mark is now ordinary content, so
    // the count is the full 28 bytes, not halved.
    EXPECT_FALSE(f.IsUnicode());
    EXPECT_EQ(f.CountChars(), 28);
    ASSERT_TRUE(f.Open(Fixture("lines_cp949.txt"), UnicodeTextFile::kTypeText));
    EXPECT_FALSE(f.IsUnicode());
    EXPECT_EQ(f.CountChars(), 19);
    f.Close();
    EXPECT_EQ(f.CountChars(), 0);

    std::string error;
    EXPECT_FALSE(f.Open(Fixture("missing.txt"), UnicodeTextFile::kTypeText, &error));
    EXPECT_FALSE(error.empty());
    // A folder is refused like a missing file.
    EXPECT_FALSE(f.Open(std::string(QUILL_FIXTURES) + "/text", UnicodeTextFile::kTypeText, &error));
    // A read with no file open must fail and leave the caller's text alone, so the line is given a
    // value first.
    std::u16string line = u"kept";
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_EQ(line, u"kept");
}

TEST(UnicodeTextFile, LineEndsAndLongLines) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    // The literal is split after the mark because a hex escape takes every hex digit that follows,
    // so \xFE joined to "a" would be read as one escape. The length is given because the text
    // holds NULs: 2 + 10 + 2 = 14.
    const std::string utf16Crlf(
        "\xFF\xFE"
        "a\0b\0c\0\r\0\n\0"
        "d\0",
        14);
    // Only a line feed ends a line, and a carriage return is dropped only just before one, so
    // "a\rb" stays whole. In the last case the 5 bytes are the mark, one full unit and half a
    // unit, which is dropped.
    const Case cases[] = {
        {"crlf then none", "abc\r\nxyz", {u"abc", u"xyz"}},
        {"lone cr and lf", "a\rb\n\nc", {u"a\rb", u"", u"c"}},
        {"empty file", "", {}},
        {"utf-16 crlf", utf16Crlf, {u"abc", u"d"}},
        {"mark only", "\xFF\xFE", {}},
        {"odd last byte",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         {u"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        // TempFile makes no file for empty bytes. Without this line the open would fail, and the
        // case would pass for the wrong reason, since ReadAllLines gives no lines then either.
        if (c.bytes.empty()) std::ofstream(file.Path(), std::ios::binary).flush();
        EXPECT_EQ(ReadAllLines(file.Path(), kSystemCodePage), c.lines);
    }
    // A line of 5000 bytes arrives as 4095 and then the rest.
    TempFile longLine(std::string(5000, 'x') + "\nend");
    // The break at 4095 is not a line end, so the long line gives two entries, the second of 5000
    // - 4095 = 905 characters.
    const std::vector<std::u16string> pieces = ReadAllLines(longLine.Path(), kSystemCodePage);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::u16string(4095, u'x'));
    EXPECT_EQ(pieces[1], std::u16string(905, u'x'));
    EXPECT_EQ(pieces[2], u"end");
}

TEST(UnicodeTextFile, WritesUtf16WithOneMarkAndCodePageBytes) {
    {
        TempFile file;
        UnicodeTextFile f;
        ASSERT_TRUE(f.Open(file.Path(), UnicodeTextFile::kModeCreate | UnicodeTextFile::kModeWrite |
                                            UnicodeTextFile::kUnicodeOutput));
        EXPECT_TRUE(f.WriteString(u"한글\r\n"));
        // A second write must not put a second mark into the file.
        EXPECT_TRUE(f.WriteString(u"b"));
        f.Close();
        EXPECT_EQ(ReadBytes(file.Path()), std::string("\xFF\xFE\x5C\xD5\x00\xAE\r\0\n\0b\0", 12));
        // Code page 949 is passed on purpose: the mark overrides it.
        EXPECT_EQ(ReadAllLines(file.Path(), 949), (std::vector<std::u16string>{u"한글", u"b"}));
    }
    {
        // The same bytes iconv writes; a character code page 949 lacks (Thai) becomes "#".
        TempFile file;
        UnicodeTextFile f;
        f.SelectCodePage(949);
        ASSERT_TRUE(f.Open(file.Path(), UnicodeTextFile::kModeCreate | UnicodeTextFile::kModeWrite));
        EXPECT_TRUE(f.WriteString(u"한글 줄"));
        // A real question mark stays "?", so it can be told from the "#" that stands for a lost
        // character.
        EXPECT_TRUE(f.WriteString(u"?ก"));
        // Writing an empty string succeeds and adds no bytes.
        EXPECT_TRUE(f.WriteString(u""));
        f.Close();
        EXPECT_EQ(ReadBytes(file.Path()), ReadBytes(Fixture("hangul_cp949.bin")) + "?#");
    }
}

TEST(UnicodeTextFile, ConversionHelpers) {
    // 8-bit to wide text.
    char16_t wide[8];
    const std::string cp949 = ReadBytes(Fixture("hangul_cp949.bin"));
    // The count leaves out the terminator: three syllables and a space make 4.
    EXPECT_EQ(AnsiToWideText(cp949.c_str(), wide, 8, 949), 4);
    EXPECT_EQ(std::u16string(wide), u"한글 줄");
    EXPECT_EQ(AnsiToWideText("\xED\x95\x9C", wide, 8, kSystemCodePage), 1);  // UTF-8
    EXPECT_EQ(wide[0], u'한');
    EXPECT_EQ(wide[1], u'\0');
    EXPECT_EQ(AnsiToWideText("abcdefgh", wide, 8, kSystemCodePage), 0);  // no room for the terminator
    // Eight characters and a terminator need nine places. The call leaves no partial text: the
    // whole buffer is zero.
    EXPECT_EQ(std::u16string(wide, 8), std::u16string(8, u'\0'));
    EXPECT_EQ(AnsiToWideText(nullptr, wide, 8, 949), 0);
    EXPECT_EQ(AnsiToWideText("a", nullptr, 8, 949), 0);
    EXPECT_EQ(AnsiToWideText("a", wide, 0, 949), 0);

    // Wide to 8-bit text and its size.
    char bytes[8];
    // The size includes the terminator, 7 + 1 = 8, while WideToAnsiText returns the 7 bytes
    // without it. A buffer of 7 is therefore one too small and gives 0.
    EXPECT_EQ(WideToAnsiSize(u"한글 줄", 949), 8);
    EXPECT_EQ(WideToAnsiText(u"한글 줄", bytes, 8, 949), 7);
    EXPECT_EQ(std::string(bytes), cp949);
    EXPECT_EQ(WideToAnsiText(u"한글 줄", bytes, 7, 949), 0);
    EXPECT_EQ(WideToAnsiText(u"xก", bytes, 8, 949), 2);
    EXPECT_EQ(std::string(bytes), "x#");
    EXPECT_EQ(WideToAnsiText(u"ก", bytes, 8, kUtf8CodePage), 3);  // UTF-8 has it
    // An empty string still needs one byte for its terminator, which sets it apart from a null
    // pointer, whose size is 0.
    EXPECT_EQ(WideToAnsiSize(u"", 949), 1);
    EXPECT_EQ(WideToAnsiSize(nullptr, 949), 0);
    EXPECT_EQ(WideToAnsiText(u"a", bytes, 0, 949), 0);
}

TEST(UnicodeTextFile, FloatTextMatchesPrintfAndIgnoresTheLocale) {
    const float values[] = {2.25f, 2.35f, 0.05f, -0.04f, 12345.67f, 0.0f, -1.0f, 3.4e38f, 1e-30f};
    // Whatever locale the process runs in, the point stays a point.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    const std::string saved = before ? before : "C";
    // Null when the machine lacks this locale. The comparison with printf still runs then, but not
    // under a decimal comma.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    for (float v : values) {
        char16_t text[kFloatTextChars];
        ASSERT_TRUE(FloatToWideText(v, text, kFloatTextChars));
        // snprintf follows the locale, so the expected text is made under "C" to get a point. The
        // German locale is put back afterwards so that the next value is converted under it.
        std::setlocale(LC_NUMERIC, "C");
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.1f", static_cast<double>(v));
        if (german) std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        EXPECT_EQ(std::u16string(text),
                  std::u16string(expected, expected + std::char_traits<char>::length(expected)))
            << v;
    }
    // The locale belongs to the whole process, so it is restored for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    char16_t text[kFloatTextChars];
    FloatToWideText(2.25f, text);
    EXPECT_EQ(std::u16string(text), u"2.2");  // the exact binary value lies on the tie, which goes even
    FloatToWideText(12345.67f, text, 4);      // a scratch of four bytes holds three characters
    EXPECT_EQ(std::u16string(text), u"123");
}
