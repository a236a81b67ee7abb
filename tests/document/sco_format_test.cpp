// The measurement document: exact bytes of a small file, write-read round trips of layers and items, and
// damaged or hostile files refused without harm.
#include "measure/model/sco_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The process id in the name keeps test programs that run at the same time out of each other's
// files. Within one process a name gives the same path again, so a later call writes over the
// earlier file.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("sco_test_" + std::to_string(::getpid()) + "_" + name))
        .string();
}
Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// Appends UTF-16 code units low byte first, whatever the host's byte order: '0' becomes 30 00 and
// 선 (U+C120) becomes 20 C1.
void PutText(Bytes& b, std::u16string_view s) {
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c & 0xFF));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}
void PutRaw(Bytes& b, const std::uint8_t* p, std::size_t n) {
    b.insert(b.end(), p, p + n);
}
std::u16string U(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The file the layout gives for the fixture document's layers and an items part of our choosing.
Bytes Expected(CDornDoc& d, std::u16string_view items, int fileMark = 11) {
    // The layers come from the live document, so a call made after ActivateMeasureLayer and Add
    // also covers the measurement layer and the pixels drawn in it. Only the items part is spelled
    // out by the caller.
    const LayerTable& t = d.m_Layers;
    Bytes b;
    PutText(b, U("\n " + std::to_string(d.m_nHeadLayer) + " " + std::to_string(d.m_nCurLayer)));
    auto h = StoreCanvasHeader(t);
    // The mark fills bytes 252 to 255 of the 256-byte header, low byte first: 11 gives 0B 00 00
    // 00. It is patched into the stored copy because the document's own table holds 0.
    for (int k = 0; k < 4; ++k) h[252 + k] = static_cast<std::uint8_t>(fileMark >> (8 * k));
    PutRaw(b, h.data(), h.size());
    // Layers go out in chain order from the head until nNext is -1, not in slot order, so each
    // needs its slot number as text in front.
    for (int s = d.m_nHeadLayer; s != -1; s = t.rec[s].nNext) {
        const LayerRecord& r = t.rec[s];
        PutText(b, U("\n " + std::to_string(s) + " "));
        const auto rec = StoreLayerRecord(r);
        PutRaw(b, rec.data(), rec.size());
        // No lengths stand before the three blocks; a reader has to take them from the record.
        PutRaw(b, r.pBits, static_cast<std::size_t>(r.nBitsSize));
        PutRaw(b, r.pTrans, static_cast<std::size_t>(r.nPlaneSize));
        PutRaw(b, r.pShadow, static_cast<std::size_t>(r.nPlaneSize));
    }
    PutText(b, items);
    return b;
}

struct ScoFixture : DocFixture {
    using DocFixture::DocFixture;
    // AddMeasureItem finds its points in m_ptMeasurePath and their number in m_nMeasurePoints. The
    // count goes back to 0 so that the next item starts with an empty path. Curve items take their
    // nodes from m_ptCurve and are added without this helper.
    void Add(std::u16string_view kind, std::vector<PointI> pts, std::u16string_view text = {}) {
        for (std::size_t i = 0; i < pts.size(); ++i) d().m_ptMeasurePath[i] = pts[i];
        d().m_nMeasurePoints = static_cast<int>(pts.size());
        ASSERT_TRUE(d().AddMeasureItem(kind, 0, 0, 0, 0, 0, text));
        d().m_nMeasurePoints = 0;
    }
    // Reads `bytes` into a fresh document.
    bool ReadBytes(const Bytes& bytes) {
        // A new 4x2 document for each call keeps what a refused file may leave behind from
        // affecting the next one.
        const std::string p = TempPath("in.sco");
        WriteAll(p, bytes);
        DocFixture other(4, 2);
        const bool ok = ReadScoFile(other.d(), p);
        std::filesystem::remove(p);
        return ok;
    }
};

TEST(ScoFormat, OneLayerNoItemsHasTheLayoutsBytes) {
    ScoFixture f(4, 2);
    const std::string p = TempPath("golden.sco");
    ASSERT_TRUE(WriteScoFile(f.d(), p));
    const Bytes got = ReadAll(p);
    std::filesystem::remove(p);
    // Text and header account for 308 of the 744 bytes: 10 for "\n 0 0", 256 for the header, 8 for
    // "\n 0 " and 34 for the 17 units of the items line. The record and its three blocks make up
    // the other 436.
    EXPECT_EQ(got.size(), 744u);
    EXPECT_EQ(got, Expected(f.d(), u"\n NumOf_MicObjs 0"));
    const Bytes start = {0x0A, 0, 0x20, 0, 0x30, 0, 0x20, 0, 0x30, 0};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), got.begin()));
    EXPECT_EQ(f.d().m_Layers.nFileMark, 0) << "the live header keeps its own mark";
}

TEST(ScoFormat, ItemsAreWrittenAsKindPaddedPointsAndText) {
    ScoFixture f(4, 2);
    ASSERT_TRUE(f.d().ActivateMeasureLayer());
    f.Add(kKindLine, {{1, 0}, {3, 1}});
    f.Add(kKindText, {{0, 1}, {2, 1}, {0, 0}}, u"a b\nc");
    const std::string p = TempPath("items.sco");
    ASSERT_TRUE(WriteScoFile(f.d(), p));
    const Bytes got = ReadAll(p);
    std::filesystem::remove(p);
    // After the padded kind come the point count, two more numbers, the second being the text
    // length, and then x and y of each point. The length 5 for "a b\nc" counts the line feed
    // inside it, and the text starts after a further line feed. Nothing closes the last item.
    const std::u16string items = std::u16string(u"\n NumOf_MicObjs 2\n") +
                                 u"             선분 2 0 0 1 0 3 1" +
                                 u"\n             글자 3 0 5 0 1 2 1 0 0\na b\nc";
    EXPECT_EQ(got, Expected(f.d(), items));
}

// Here f is built by hand, g reads f's file and h reads g's. f and g are compared field by field,
// because g draws the measurement layer anew; the files of g and h are compared byte for byte.
TEST(ScoFormat, RoundTripKeepsLayersAndItems) {
    ScoFixture f(12, 10, 2);
    ASSERT_TRUE(f.d().ActivateMeasureLayer());
    // The counter is one ahead of the mark it gives: with 5 set here the first mark carries 4, and
    // with 6 set later the second carries 5.
    f.d().m_ToolState[CDornDoc::kToolStateMarkNo] = 5;
    f.Add(kKindPointMark, {{2, 3}});
    f.Add(kKindLine, {{1, 1}, {9, 7}});
    // The blanks at both ends and the line feed inside must come back, so the text has to be taken
    // by its length of 11 units and not by separators.
    f.Add(kKindText, {{4, 4}, {8, 6}, {4, 4}}, u" 두 단어\n둘째 줄 ");
    f.Add(kKindPolygon, {{1, 1}, {8, 1}, {8, 8}, {1, 8}});
    f.d().m_ToolState[CDornDoc::kToolStateMarkNo] = 6;
    f.Add(kKindPointMark, {{5, 5}});
    f.Add(kKindAngle, {{0, 0}, {5, 0}, {5, 5}});
    // Node 1, for example, is (1,1), (2,1), (1,3): three different points, so a mix-up of anchor
    // and handles would show in the comparisons below.
    for (int i = 0; i < 3; ++i) f.d().m_ptCurve[i] = CurveNode{{i, i}, {i + 1, i}, {i, i + 2}};
    f.d().m_nMeasurePoints = 3;
    ASSERT_TRUE(f.d().AddMeasureItem(kKindCurveArea, 0, 0, 0, 0, 0));
    f.d().m_nMeasurePoints = 0;
    const int n = f.d().m_nMeasureItems;
    ASSERT_EQ(n, 7);

    const std::string p1 = TempPath("rt1.sco"), p2 = TempPath("rt2.sco");
    ASSERT_TRUE(WriteScoFile(f.d(), p1));
    DocFixture g(4, 2);
    ASSERT_TRUE(ReadScoFile(g.d(), p1));
    ASSERT_TRUE(WriteScoFile(g.d(), p2));
    // Once read, the measurement layer holds the redrawn items: the next round trip is byte-exact.
    DocFixture h(4, 2);
    ASSERT_TRUE(ReadScoFile(h.d(), p2));
    ASSERT_TRUE(WriteScoFile(h.d(), p1));
    // By now h has written over p1, so a is h's file and b is g's.
    const Bytes a = ReadAll(p1), b = ReadAll(p2);
    std::filesystem::remove(p1);
    std::filesystem::remove(p2);

    CDornDoc& x = f.d();
    CDornDoc& y = g.d();
    EXPECT_EQ(y.m_nHeadLayer, x.m_nHeadLayer);
    EXPECT_EQ(y.m_nCurLayer, x.m_nCurLayer);
    for (int s = x.m_nHeadLayer; s != -1; s = x.m_Layers.rec[s].nNext) {
        const LayerRecord& r = x.m_Layers.rec[s];
        const LayerRecord& q = y.m_Layers.rec[s];
        LayerRecord qq = q;
        if (r.nKind == kLayerMeasure) qq.bPainted = r.bPainted;  // redrawn on reading
        EXPECT_EQ(StoreLayerRecord(qq), StoreLayerRecord(r)) << "slot " << s;
        if (r.nKind == kLayerMeasure) continue;  // redrawn, not stored
        EXPECT_TRUE(std::equal(r.pBits, r.pBits + r.nBitsSize, q.pBits)) << "slot " << s;
        EXPECT_TRUE(std::equal(r.pTrans, r.pTrans + r.nPlaneSize, q.pTrans)) << "slot " << s;
    }
    ASSERT_EQ(y.m_nMeasureItems, n);
    for (int i = 0; i < n; ++i) {
        const MeasureItem& u = x.m_pMeasureItems[static_cast<std::size_t>(i)];
        const MeasureItem& v = y.m_pMeasureItems[static_cast<std::size_t>(i)];
        EXPECT_EQ(v.strKind, u.strKind) << i;
        EXPECT_EQ(v.pPoints, u.pPoints) << i;
        EXPECT_EQ(v.pCurveAnchor, u.pCurveAnchor) << i;
        EXPECT_EQ(v.pCurveHandle1, u.pCurveHandle1) << i;
        EXPECT_EQ(v.pCurveHandle2, u.pCurveHandle2) << i;
        EXPECT_EQ(v.strText, u.strText) << i;
        EXPECT_EQ(v.nMarkNo, u.nMarkNo) << i;
        EXPECT_EQ(v.bInUse, 1) << i;
    }
    EXPECT_EQ(y.m_pMeasureItems[0].nMarkNo, 4);
    EXPECT_EQ(y.m_pMeasureItems[4].nMarkNo, 5);
    // The last item is not a mark: numbering still continues after the largest mark read.
    EXPECT_EQ(y.m_ToolState[CDornDoc::kToolStateMarkNo], 6);
    EXPECT_EQ(a, b);
}

// The opened state is the one with the items drawn: undoing back to it shows them again.
TEST(ScoFormat, TheOpenedStateHoldsTheDrawnItems) {
    ScoFixture f(12, 10, 2);
    ASSERT_TRUE(f.d().ActivateMeasureLayer());
    f.Add(kKindLine, {{1, 1}, {9, 7}});
    const std::string p = TempPath("opened.sco");
    ASSERT_TRUE(WriteScoFile(f.d(), p));
    DocFixture g(4, 2);
    ASSERT_TRUE(ReadScoFile(g.d(), p));
    std::filesystem::remove(p);
    CDornDoc& d = g.d();
    EXPECT_EQ(d.m_nUndoPos, 0);
    const int m = d.m_nCurLayer;
    ASSERT_EQ(d.m_Layers.rec[m].nKind, kLayerMeasure);
    LayerRecord& r = d.m_Layers.rec[m];
    const Bytes drawn = Bytes(r.pTrans, r.pTrans + r.nPlaneSize);
    // At least one cell must be drawn, or the comparison after the undo would pass with an empty
    // layer.
    ASSERT_NE(std::count(drawn.begin(), drawn.end(), 0), static_cast<std::ptrdiff_t>(drawn.size()));
    // A later step that clears the layer, undone.
    std::memset(r.pTrans, 0, static_cast<std::size_t>(r.nPlaneSize));
    // PushUndo comes after the change and records the state it led to, so a single undo brings
    // back the opened one.
    d.PushUndo("칠하기", kUndoPixels, m);
    d.OnEditUndo();
    EXPECT_EQ(d.m_nUndoPos, 0);
    const LayerRecord& back = d.m_Layers.rec[m];
    EXPECT_EQ(Bytes(back.pTrans, back.pTrans + back.nPlaneSize), drawn);
    EXPECT_EQ(d.m_nMeasureItems, 1);
}

// A small document whose last part is a text item, so that every proper prefix is damaged.
Bytes SmallFile() {
    ScoFixture f(4, 2);
    EXPECT_TRUE(f.d().ActivateMeasureLayer());
    f.Add(kKindLine, {{1, 0}, {3, 1}});
    f.Add(kKindPointMark, {{2, 1}});
    // A number at the end could lose a digit and still be a number. The three units of "end" are
    // announced by a stored length, so the loss of even one can be noticed.
    f.Add(kKindText, {{0, 1}, {2, 1}, {0, 0}}, u"end");
    const std::string p = TempPath("small.sco");
    EXPECT_TRUE(WriteScoFile(f.d(), p));
    Bytes b = ReadAll(p);
    std::filesystem::remove(p);
    return b;
}

TEST(ScoFormat, EveryTruncationIsRefused) {
    const Bytes full = SmallFile();
    ScoFixture f(4, 2);
    // The whole file must read first; otherwise the refusals below could have another cause than
    // the cut.
    ASSERT_TRUE(f.ReadBytes(full));
    // Every field starts on a 16-bit unit; one odd length stands for a unit cut in half.
    EXPECT_FALSE(f.ReadBytes(Bytes(full.begin(), full.end() - 1)));
    for (std::size_t n = 0; n < full.size(); n += 2)
        EXPECT_FALSE(f.ReadBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
}

TEST(ScoFormat, HostileValuesAreRefused) {
    ScoFixture f(4, 2);
    const Bytes good = Expected(f.d(), u"\n NumOf_MicObjs 0");
    ASSERT_TRUE(f.ReadBytes(good));
    const std::size_t header = 10, record = header + 256 + 8;  // after "\n 0 0" and "\n 0 "
    // Takes the bytes by value, so good stays unchanged and calls can be nested to alter two
    // fields.
    const auto put32 = [](Bytes b, std::size_t at, std::int32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
        return b;
    };
    const auto withItems = [&](std::u16string_view items) { return Expected(f.d(), items); };
    LayerRecord r = f.rec(0);
    // Lays a changed record over the one in good and keeps all that follows, so a record claiming
    // a larger layer promises more pixel bytes than the file holds.
    const auto withRecord = [&](auto change) {
        LayerRecord q = r;
        change(q);
        Bytes b = good;
        const auto s = StoreLayerRecord(q);
        std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(record));
        return b;
    };
    Bytes slot4 = good;
    slot4[record - 4] = '4';  // "\n 4 ": not the slot the file names as head
    // Header offsets 200 and 204 hold the canvas height and width. With both at 0x7FFFFFFF, the
    // pixel count times three bytes passes the signed 64-bit range, so a size check cannot simply
    // multiply. A nNext of 0 makes slot 0 its own successor, and 40 is the first slot past a table
    // of forty layers. In the text cases a length of 9 stands before two units; 99999999999 does
    // not fit 32 bits.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"slot not the head", slot4},
        {"file mark 0", put32(good, header + 252, 0)},
        {"canvas width huge", put32(good, header + 204, 0x7FFFFFFF)},
        {"canvas width and height huge",
         put32(put32(good, header + 204, 0x7FFFFFFF), header + 200, 0x7FFFFFFF)},
        {"cyclic chain", withRecord([](LayerRecord& q) { q.nNext = 0; })},
        {"next out of range", withRecord([](LayerRecord& q) { q.nNext = 40; })},
        {"bits size differs", withRecord([](LayerRecord& q) { q.nBitsSize += 2; })},
        {"layer huge", withRecord([](LayerRecord& q) { q.nWidth = q.nHeight = 1 << 20; })},
        {"kind unknown", withRecord([](LayerRecord& q) { q.nKind = 9; })},
        {"item count 701", withItems(u"\n NumOf_MicObjs 701")},
        {"item count negative", withItems(u"\n NumOf_MicObjs -1")},
        {"more items than there", withItems(u"\n NumOf_MicObjs 2\n             선분 2 0 0 1 0 3 1")},
        {"points 301", withItems(u"\n NumOf_MicObjs 1\n             선분 301 0 0 1 0 3 1")},
        {"too few points", withItems(u"\n NumOf_MicObjs 1\n             선분 1 0 0 1 0")},
        {"unknown kind", withItems(u"\n NumOf_MicObjs 1\n             육각 2 0 0 1 0 3 1")},
        {"kind too long", withItems(u"\n NumOf_MicObjs 1\n0123456789abcdefg 2 0 0 1 0 3 1")},
        {"huge text length",
         withItems(u"\n NumOf_MicObjs 1\n             글자 3 0 2147483647 0 1 2 1 0 0\nab")},
        {"text longer than file", withItems(u"\n NumOf_MicObjs 1\n             글자 3 0 9 0 1 2 1 0 0\nab")},
        {"text without line feed", withItems(u"\n NumOf_MicObjs 1\n             글자 3 0 2 0 1 2 1 0 0 ab")},
        {"number too long", withItems(u"\n NumOf_MicObjs 99999999999")},
    };
    for (const auto& c : cases) EXPECT_FALSE(f.ReadBytes(c.bytes)) << c.name;
    Bytes minus = good;
    // "\n -2 " in place of "\n 0 ": a slot outside the table.
    minus.erase(minus.begin() + static_cast<std::ptrdiff_t>(record - 4),
                minus.begin() + static_cast<std::ptrdiff_t>(record - 2));
    Bytes ins;
    PutText(ins, u"-2");
    // One unit went out and two go in, so all that follows the slot number moves by 2 bytes;
    // overwriting in place, as for slot4, could not do this.
    minus.insert(minus.begin() + static_cast<std::ptrdiff_t>(record - 4), ins.begin(), ins.end());
    EXPECT_FALSE(f.ReadBytes(minus));
}

// Nothing separates the current layer's number from the header after it. A reader that takes every
// digit it meets could run on into a header that begins with one, and m_nCurLayer would then
// differ from the written value.
TEST(ScoFormat, CanvasNameStartingWithADigitStillReads) {
    ScoFixture f(4, 2);
    const std::u16string name = u"1.jpg";
    std::copy(name.begin(), name.end(), f.d().m_Layers.szName);
    const std::string p = TempPath("digit.sco");
    ASSERT_TRUE(WriteScoFile(f.d(), p));
    DocFixture g(4, 2);
    EXPECT_TRUE(ReadScoFile(g.d(), p));
    std::filesystem::remove(p);
    EXPECT_EQ(std::u16string(g.d().m_Layers.szName), name);
    EXPECT_EQ(g.d().m_nCurLayer, f.d().m_nCurLayer);
}

TEST(ScoFormat, OpenAndSaveUseTheFormatByExtension) {
    ScoFixture f(4, 2);
    ASSERT_TRUE(f.d().ActivateMeasureLayer());
    f.Add(kKindLine, {{0, 0}, {3, 1}});
    const std::string p = TempPath("doc.sco");
    // The path's ending alone selects the format here. The item count after reopening shows that
    // the measurements were saved along with the picture.
    ASSERT_TRUE(f.d().OnSaveDocument(std::u16string(p.begin(), p.end())));
    DocFixture g(4, 2);
    EXPECT_TRUE(g.d().OnOpenDocument(std::u16string(p.begin(), p.end())));
    std::filesystem::remove(p);
    EXPECT_EQ(g.d().m_nMeasureItems, 1);
}

}  // namespace
