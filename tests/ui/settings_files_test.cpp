// The settings files byte for byte, damaged files, the translation table and the recent-file list.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "platform/core/codepage.h"
#include "shell/frame_settings.h"
#include "shell/krjp_table.h"
#include "shell/recent_files.h"

namespace {

// Builds the sample that the golden, round-trip and damage tests share. Changing a value here
// means changing the literal text in GoldenBytes and the fragments that DamagedFilesReadToDefaults
// searches for, such as "Cur4 Pnt2" or "GClr16744448". Colours are stored with red in the low
// byte, so RGB(1, 2, 3) is 1 + 2*256 + 3*65536 = 197121 in the file.
FrameSettings Populated() {
    FrameSettings s;
    s.m_clrFore = RGB(1, 2, 3);
    s.m_clrBack = RGB(255, 255, 255);
    s.m_clrText = RGB(10, 0, 200);
    s.m_clrPrevFore = 0;
    s.m_clrPrevBack = 0x00FFFFFE;
    // The negative positions, here and in m_nTxY, check that a minus sign survives directly after
    // the key letter, as in "X-3".
    s.m_nFgValue = 7, s.m_nFgX = -3, s.m_nFgY = 120;
    s.m_nBgValue = 0, s.m_nBgX = 44, s.m_nBgY = 55;
    s.m_nTxValue = 9, s.m_nTxX = 8, s.m_nTxY = -1;
    s.m_nFontSize = 24;
    s.m_bStrikeOut = 1;
    s.m_bUnderline = 0;
    s.m_nBrushWidth = 5;
    s.m_nBrushTip = 1;
    s.m_nGridGap = 16;
    s.m_clrGrid = RGB(0, 128, 255);
    s.m_nCursorType = 4;
    s.m_nPointShape = 2;
    s.m_clrOutline = 255;
    s.m_clrOutline2 = 0x00808080;
    s.m_nFog = 30;
    s.m_nTranspHatch = 5;
    s.m_bUpdateCheck = 0;
    s.m_bSelTone = 1;
    s.m_bWsFlag3 = 1, s.m_bShowOpenAtStart = 0, s.m_bPreviewAutoClose = 1;
    // U+0A41 is stored 41 0A: its LF byte goes out as CR LF. U+C720 starts with the byte 0x20.
    s.m_strFontFace = u"\u0A41\uAD74";
    // The leading 0x20 byte equals a space, so a reader that skips blanks before the style would
    // lose half a character. The closing B is stored 42 00, which makes the file end in a zero
    // byte.
    s.m_strFontStyle = u"\uC720B";
    return s;
}

// Builds the string byte by byte because a plain literal would end at the first zero byte when
// converted to std::string.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST(SettingsFile, GoldenBytes) {
    // The two numbers after the font size count UTF-16 units, not bytes: the face is 2 units but
    // takes five bytes here, since its LF has gained a CR. The style ends the file with no line
    // end after it.
    const std::string expected =
        "FG197121 BG16777215 TX13107210 pFG0 pBG16777214\r\n"
        "FG: 7 X-3 Y120\r\n"
        "BG: 0 X44 Y55\r\n"
        "TX: 9 X8 Y-1\r\n"
        "FontSize 24 2 2\r\n\r\n"
        "FontStrikeOut 1\r\n"
        "FontUnderLine 0\r\n"
        "5 1\r\n"
        "GGap16 GClr16744448 Cur4 Pnt2 255 8421504\r\n"
        "Fog 30\r\n"
        "TranspRep 5\r\n"
        "Folder: 0\r\n"
        "UD 0\r\n"
        "RS 1\r\n"
        "WS 1 0 1\r\n" +
        Bytes({0x41, 0x0D, 0x0A, 0x74, 0xAD}) + "\r\n" + Bytes({0x20, 0xC7, 0x42, 0x00});
    EXPECT_EQ(SerializeFrameSettings(Populated()), expected);
    // A value with the high byte set is written as the signed 32-bit number it is stored as.
    FrameSettings s;
    s.m_clrFore = 0xFFFFFFFF;
    // Six characters take in the space and the B of the next key, so extra digits after -1 would
    // fail too.
    EXPECT_EQ(SerializeFrameSettings(s).substr(0, 6), "FG-1 B");
    // FirstShow.ini: the first-start flag is always written as 0, with no line end.
    EXPECT_EQ(SerializeFirstShow(1), "0 update 1");
}

TEST(SettingsFile, WriteReadWriteGivesTheSameBytesAndEveryValue) {
    const FrameSettings s = Populated();
    const std::string first = SerializeFrameSettings(s);
    bool complete = false;
    const FrameSettings back = ParseFrameSettings(first, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(back, s);
    EXPECT_EQ(SerializeFrameSettings(back), first);
    // A negative (hidden) grid gap is written by its magnitude.
    FrameSettings hidden = s;
    hidden.m_nGridGap = -16;
    EXPECT_EQ(SerializeFrameSettings(hidden), first);
}

// Two kinds of damage behave differently. A number that can't be read leaves its own field and the
// later ones checked at their defaults, while a readable number out of range affects just its own
// field and reading goes on.
TEST(SettingsFile, DamagedFilesReadToDefaults) {
    const std::string good = SerializeFrameSettings(Populated());
    const FrameSettings d;
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(const FrameSettings&)> check;
    };
    // Takes the text by value, so the good bytes stay intact for the other cases, and changes the
    // first match only. The searched text must be present: otherwise find gives npos and replace
    // throws std::out_of_range.
    auto replace3 = [](std::string b, const std::string& from, const std::string& to) {
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    auto replace = [&](const std::string& from, const std::string& to) { return replace3(good, from, to); };
    const Case cases[] = {
        {"empty", "", [&](const FrameSettings& s) { EXPECT_EQ(s, d); }},
        {"garbage", std::string(5000, '\xFF'), [&](const FrameSettings& s) { EXPECT_EQ(s, d); }},
        {"cut after line 7", good.substr(0, good.find("\r\n5 1")),
         [&](const FrameSettings& s) {
             EXPECT_EQ(s.m_nFontSize, 24);
             EXPECT_EQ(s.m_bStrikeOut, 1);
             EXPECT_EQ(s.m_nBrushWidth, d.m_nBrushWidth);
             EXPECT_EQ(s.m_strFontFace, d.m_strFontFace);
         }},
        {"letters for a number", replace("FontSize 24", "FontSize xx"),
         [&](const FrameSettings& s) {
             // TX stands before the font size and keeps its value; the grid gap comes after it and
             // is expected at its default.
             EXPECT_EQ(s.m_nTxY, -1);
             EXPECT_EQ(s.m_nFontSize, d.m_nFontSize);
             EXPECT_EQ(s.m_nGridGap, d.m_nGridGap);
         }},
        {"out of range", replace("Cur4 Pnt2", "Cur9 Pnt200"),
         [&](const FrameSettings& s) {
             EXPECT_EQ(s.m_nCursorType, d.m_nCursorType);
             EXPECT_EQ(s.m_nPointShape, d.m_nPointShape);
             // Outline follows the two bad values on the same line and is still read.
             EXPECT_EQ(s.m_clrOutline, 255u);
         }},
        {"hatch, colour, tip out of range",
         replace3(replace3(replace("TranspRep 5", "TranspRep 77"), "GClr16744448", "GClr-5"), "5 1\r\n",
                  "5 9\r\n"),
         [&](const FrameSettings& s) {
             EXPECT_EQ(s.m_nTranspHatch, d.m_nTranspHatch);
             EXPECT_EQ(s.m_clrGrid, d.m_clrGrid);
             EXPECT_EQ(s.m_nBrushTip, d.m_nBrushTip);
         }},
        {"small and huge values", replace3(replace("FontSize 24", "FontSize 1"), "5 1\r\n", "0 1\r\n"),
         [&](const FrameSettings& s) {
             // Sizes that are too small are raised to the minimum instead of reset: font size 1
             // becomes 2 and brush width 0 becomes 1.
             EXPECT_EQ(s.m_nFontSize, 2);
             EXPECT_EQ(s.m_nBrushWidth, 1);
         }},
        {"overflowing number", replace("Fog 30", "Fog 99999999999999999999999"),
         [&](const FrameSettings& s) {
             EXPECT_EQ(s.m_nFog, d.m_nFog);
             // The hatch line itself is intact, but the overflow before it stops the reading just
             // as letters do.
             EXPECT_EQ(s.m_nTranspHatch, d.m_nTranspHatch);
         }},
        {"LF line ends",
         [&] {
             std::string b;
             // Drops a CR only where an LF follows. That also removes the one inside the face
             // name, so 41 0D 0A 74 AD becomes 41 0A 74 AD and must still read as the same two
             // characters.
             for (std::size_t i = 0; i < good.size(); ++i)
                 if (!(good[i] == '\r' && i + 1 < good.size() && good[i + 1] == '\n')) b.push_back(good[i]);
             return b;
         }(),
         [&](const FrameSettings& s) { EXPECT_EQ(s, Populated()); }},
        {"names shorter than their lengths", replace("FontSize 24 2 2", "FontSize 24 2 90"),
         [&](const FrameSettings& s) {
             // The style claims 90 units but 2 remain, and those 2 are kept.
             EXPECT_EQ(s.m_strFontFace, Populated().m_strFontFace);
             EXPECT_EQ(s.m_strFontStyle, Populated().m_strFontStyle);
         }},
        {"face longer than the buffer", replace("FontSize 24 2 2", "FontSize 24 900000000000 2"),
         [&](const FrameSettings& s) { EXPECT_LE(s.m_strFontFace.size(), 100u); }},
        {"negative name length", replace("FontSize 24 2 2", "FontSize 24 -4 2"),
         [&](const FrameSettings& s) { EXPECT_EQ(s.m_strFontFace, d.m_strFontFace); }},
        {"odd byte count", good.substr(0, good.size() - 1),
         [&](const FrameSettings& s) { EXPECT_EQ(s.m_strFontStyle, std::u16string(u"\uC720")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ParseFrameSettings(c.bytes));
    }
}

// The written length stays 130 although reading keeps 100 units. The reader has to step over the
// other 30, or the style would begin with leftover A's.
TEST(SettingsFile, LongFaceNamesKeepTheRealLengthAndReadBackCut) {
    FrameSettings s;
    s.m_strFontFace = std::u16string(130, u'A');
    s.m_strFontStyle = u"Bold";
    const std::string bytes = SerializeFrameSettings(s);
    EXPECT_NE(bytes.find("FontSize 20 130 4"), std::string::npos);
    const FrameSettings back = ParseFrameSettings(bytes);
    EXPECT_EQ(back.m_strFontFace, std::u16string(100, u'A'));
    // The style after the long face is still found.
    EXPECT_EQ(back.m_strFontStyle, u"Bold");
}

TEST(SettingsFile, FirstShowFlags) {
    // Starting values that no input contains show that both flags were really assigned.
    FirstShowFlags f{5, 5};
    EXPECT_TRUE(ParseFirstShow("1 update 0", f));
    EXPECT_EQ(f.firstShow, 1);
    EXPECT_EQ(f.updateCheck, 0);
    EXPECT_TRUE(ParseFirstShow("0 update 1\r\n", f));
    EXPECT_EQ(f.updateCheck, 1);
    FirstShowFlags g{3, 4};
    // In "1 update" the first number is readable, yet firstShow must stay 3, so nothing may be
    // stored before the whole line has parsed.
    for (const char* bad : {"", "update", "1 upd 0", "x update 1", "1 update"}) {
        EXPECT_FALSE(ParseFirstShow(bad, g)) << bad;
        EXPECT_EQ(g.firstShow, 3);
    }
}

TEST(TranslationTable, ReadsUtf16AndCodePage949) {
    const std::u16string lines =
        u"흐리게~ぼかし|\r\n강조~きょうちょう|\r\n빈줄없음\r\n~앞없음|\r\n두개~가|나|\r\n";
    std::string utf16 = "\xFF\xFE";
    // Low byte first, matching the FF FE mark.
    for (char16_t u : lines) utf16 += Bytes({u & 0xFF, u >> 8});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The second case has no mark, which is how the loader has to tell the two encodings apart.
    const Case cases[] = {{"UTF-16 with mark", utf16}, {"code page 949", Utf16ToCp949(lines)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KrJpNameTable t;
        t.Load(c.bytes);
        EXPECT_EQ(t.FilledRows(), 5);
        EXPECT_EQ(t.LookupJapaneseName(u"흐리게"), u"ぼかし");
        EXPECT_EQ(t.LookupJapaneseName(u"강조"), u"きょうちょう");
        // A line without a tilde still fills a row, with an empty Japanese name.
        EXPECT_EQ(t.LookupJapaneseName(u"빈줄없음"), u"");
        EXPECT_EQ(t.LookupJapaneseName(u""), u"앞없음");
        // Only the last bar ends the entry; an earlier one belongs to the name.
        EXPECT_EQ(t.LookupJapaneseName(u"두개"), u"가|나");
        // Eight dots are the answer for a name that isn't in the table.
        EXPECT_EQ(t.LookupJapaneseName(u"없는이름"), u"........");
    }
    // 201 lines: the last is not kept; an 80-character name is cut to 79.
    std::u16string many(80, u'가');
    many.append(u"~").append(85, u'나').append(u"|\n");
    // The long entry takes row 0, so k0 to k198 fill rows 1 to 199 and the 200 rows are full
    // before k199. These lines end in a bare LF, unlike the ones above.
    for (int i = 0; i < 201; ++i) many.append(u"k").append(Utf8ToUtf16(std::to_string(i))).append(u"~j|\n");
    std::string manyBytes = "\xFF\xFE";
    for (char16_t u : many) manyBytes += Bytes({u & 0xFF, u >> 8});
    KrJpNameTable t;
    t.Load(manyBytes);
    EXPECT_EQ(t.FilledRows(), 200);
    EXPECT_EQ(t.Korean(0), std::u16string(79, u'가'));
    EXPECT_EQ(t.Japanese(0), std::u16string(79, u'나'));
    EXPECT_EQ(t.LookupJapaneseName(u"k198"), u"j");
    EXPECT_EQ(t.LookupJapaneseName(u"k199"), u"........");
    // Loading again replaces the old rows. With none filled, the empty name is not found either,
    // so unused rows must not match it.
    t.Load("");
    EXPECT_EQ(t.FilledRows(), 0);
    EXPECT_EQ(t.LookupJapaneseName(u""), u"........");
}

TEST(RecentFiles, NineEntriesNewestFirstKeptUnderTheRegistryGroup) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Quillmere.conf");
    {
        RecentFileList list(file);
        // Adding p1 to p10 pushes out p1. Adding p5 again moves it without growing the list,
        // giving p5, p10, p9, p8, p7, p6, p4, p3, p2.
        for (int i = 1; i <= 10; ++i) list.Add(QStringLiteral("/pictures/p%1.jpg").arg(i));
        list.Add(QStringLiteral("/pictures/p5.jpg"));  // moves to the top
        ASSERT_EQ(list.Entries().size(), 9);
        EXPECT_EQ(list.Entries().front(), QStringLiteral("/pictures/p5.jpg"));
        EXPECT_EQ(list.Entries()[1], QStringLiteral("/pictures/p10.jpg"));
        EXPECT_FALSE(list.Entries().contains(QStringLiteral("/pictures/p1.jpg")));
        EXPECT_EQ(list.MenuText(0), QStringLiteral("&1 /pictures/p5.jpg"));
        list.Save();
    }
    // Reads the file through plain QSettings, so the key names are checked independently of
    // RecentFileList. Keys count from 1: entry 0 is File1 and the ninth, p2, is File9.
    QSettings raw(file, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Recent File List/File1")).toString(),
              QStringLiteral("/pictures/p5.jpg"));
    EXPECT_EQ(raw.value(QStringLiteral("Recent File List/File9")).toString(),
              QStringLiteral("/pictures/p2.jpg"));
    EXPECT_FALSE(raw.contains(QStringLiteral("Recent File List/File10")));
    RecentFileList again(file);
    again.Load();
    EXPECT_EQ(again.Entries().size(), 9);
    // Removing p5 leaves eight entries with p10 on top. The File9 written by the first save must
    // not return as a ninth entry when the list is loaded again.
    again.Remove(0);
    again.Save();
    RecentFileList third(file);
    third.Load();
    EXPECT_EQ(third.Entries().front(), QStringLiteral("/pictures/p10.jpg"));
    EXPECT_EQ(third.Entries().size(), 8);
}
