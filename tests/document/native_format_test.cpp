// The native layered file: golden files built from the stored layout, the program's writer compared
// with them byte for byte, the older versions, round trips, malformed files and failing disks.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/file_types.h"
#include "platform/core/file_writer.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_golden.h"
#include "tests/document/qlm_test_util.h"

namespace {

using qlm_golden::File;
using qlm_golden::Layer;

// ExpectCleanFailure compares these texts exactly with the single message the host receives. The
// version text is expected when no supported version can be read from the start of the file; every
// other malformed file in these tests expects the first one.
const char* const kMsgCannotOpen = "해당 파일을 열 수 없습니다.";
const char* const kMsgVersion = "QLM 형식의 버전이 상이함";

// Returns UTF-16 text, low byte first, in a block of 2 * textBytes bytes, twice what the text
// needs. With textBytes = 4 the block has 8 bytes: 가나 takes the first 4 and the other 4 stay zero.
// Code units that do not fit are dropped, and no terminator is added.
std::vector<std::uint8_t> TextBlock(const std::u16string& text, int textBytes) {
    std::vector<std::uint8_t> b(2 * static_cast<std::size_t>(textBytes), 0);
    for (std::size_t i = 0; i < text.size() && 2 * i + 1 < b.size(); ++i) {
        b[2 * i] = static_cast<std::uint8_t>(text[i]);
        b[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return b;
}

// A 4 x 3 canvas with three layers in slots 0, 2 and 1: an opaque base, a text layer and a larger raster
// layer off the canvas corner, both fully transparent, so the composite is the base's pixels.
File SampleFile(int version = 362) {
    File f;
    f.version = version;
    f.canvasName = u"테스트 그림";
    f.width = 4;
    f.height = 3;
    // A row of 4 pixels at 3 bytes is 12 bytes, already a multiple of 4, so 3 rows make 36. The
    // plane holds one byte per pixel, 4 * 3 = 12.
    f.dataSize = 36;
    f.planeSize = 12;
    f.head = 0;
    f.current = 0;

    // The last argument fills the alpha plane: 255 makes the base opaque, while the top layer
    // below passes 0. The links set here and further down must agree with each other, giving the
    // chain 0, 2, 1.
    Layer base = qlm_golden::RasterLayer(0, 4, 3, 10, 255);
    base.kind = 1;
    base.name = u"배경영상";
    base.next = 2;

    Layer text;
    text.slot = 2;
    text.kind = 2;
    text.name = u"글";
    text.prev = 0;
    text.next = 1;
    text.width = 4;
    text.height = 3;
    text.planeSize = 12;
    // A text layer's bits are one byte per pixel with unpadded rows, unlike the 3-byte pixels of a
    // raster layer, so its bits and its planes have the same size.
    text.bitsSize = 12;
    text.rowSize = 4;
    for (int i = 0; i < 12; ++i) text.bits.push_back(static_cast<std::uint8_t>(20 * i));
    text.alpha.assign(12, 0);
    text.shadow.assign(12, 9);
    // Counts the bytes of the two characters, not the stored block, which is twice as long.
    // TextBlock must be given the same number.
    text.textBytes = 4;
    text.textBlock = TextBlock(u"가나", 4);
    text.textColour = 0x00112233;
    text.textX = 1;
    text.textY = 2;
    text.fontSize = 24;
    text.face = u"굴림";
    text.lineSpacing10 = 15;
    text.widthRatio = 90;
    text.align = 1;

    // Rows of 6 pixels are 18 bytes padded to 20, so the 4 rows hold 80 bytes. Placed at -1, -1
    // the layer covers columns -1 to 4 and rows -1 to 2, overhanging the 4 x 3 canvas.
    Layer top = qlm_golden::RasterLayer(1, 6, 4, 99, 0);
    top.name = u"위층";
    top.blend = 3;
    top.transparency = 100;
    top.x = -1;
    top.y = -1;
    top.prev = 2;
    top.shadowSize = 5;
    top.shadowColour = 0x00445566;
    top.knockout = 1;
    top.visible = 0;

    // The vector is in chain order, not slot order: layers[1] is the text layer in slot 2 and
    // layers[2] is the raster layer in slot 1. Tests that change a layer use these indexes, but
    // look up the result in rec[] by slot.
    f.layers = {base, text, top};
    f.composite = base.bits;
    return f;
}

std::vector<std::uint8_t> Plane(const std::uint8_t* p, std::int32_t n) {
    return Bytes(p, n);
}

// Compares a layer read by the program with the golden layer it came from. Buffers are read with
// the record's own sizes, which is why the sizes are compared first.
void ExpectLayerMatches(const LayerRecord& r, const Layer& g) {
    SCOPED_TRACE("slot " + std::to_string(g.slot));
    EXPECT_EQ(r.bUsed, 1);
    EXPECT_EQ(NameOf(r), g.name);
    EXPECT_EQ(r.nKind, g.kind);
    EXPECT_EQ(r.nBlend, g.blend);
    EXPECT_EQ(r.nTransparency, g.transparency);
    EXPECT_EQ(r.bVisible, g.visible);
    EXPECT_EQ(r.x, g.x);
    EXPECT_EQ(r.y, g.y);
    EXPECT_EQ(r.nWidth, g.width);
    EXPECT_EQ(r.nHeight, g.height);
    EXPECT_EQ(r.nBitsSize, g.bitsSize);
    EXPECT_EQ(r.nPlaneSize, g.planeSize);
    EXPECT_EQ(r.nRowSize, g.rowSize);
    EXPECT_EQ(r.nShadowSize, g.shadowSize);
    EXPECT_EQ(r.clrShadow, g.shadowColour);
    EXPECT_EQ(r.bShadowKnockout, g.knockout);
    // These two have no counterpart in the golden layer; a layer that was just read must hold
    // these fixed values.
    EXPECT_EQ(r.nLink, -1);
    EXPECT_EQ(r.bEffect, 0);
    EXPECT_EQ(Plane(r.pBits, r.nBitsSize), g.bits);
    EXPECT_EQ(Plane(r.pTrans, r.nPlaneSize), g.alpha);
    EXPECT_EQ(Plane(r.pShadow, r.nPlaneSize), g.shadow);
    if (g.kind == 2) {
        EXPECT_EQ(r.nTextBytes, g.textBytes);
        // In memory the text buffer has one more zero code unit than the stored block. For
        // nTextBytes = 4 that is 8 stored bytes and 10 in memory, the 2 * nTextBytes + 2 read
        // below.
        std::vector<std::uint8_t> withTerminator = g.textBlock;
        withTerminator.resize(withTerminator.size() + 2, 0);
        EXPECT_EQ(Plane(r.pText, 2 * r.nTextBytes + 2), withTerminator);
        EXPECT_EQ(r.clrText, g.textColour);
        EXPECT_EQ(r.nTextX, g.textX);
        EXPECT_EQ(r.nTextY, g.textY);
        EXPECT_EQ(r.nFontSize, g.fontSize);
        EXPECT_EQ(std::u16string(r.szFace), g.face);
    } else {
        EXPECT_EQ(r.pText, nullptr);
        EXPECT_EQ(r.nTextBytes, 0);
    }
    EXPECT_EQ(r.nLineSpacing10, g.lineSpacing10);
    EXPECT_EQ(r.nWidthRatio, g.widthRatio);
    EXPECT_EQ(r.nAlign, g.align);
}

// Writes the bytes to the folder and opens them, keeping the result in ok without asserting it, so
// tests of good and of malformed files can share it. The host is declared before the document
// because the document is built with its address and must be destroyed first.
struct OpenedFile {
    FakeHost host;
    CDornDoc doc{&host};
    bool ok = false;
    OpenedFile(const ScratchFolder& folder, const std::vector<std::uint8_t>& bytes,
               const std::string& name = "in.qlm") {
        WriteBytes(folder.File(name), bytes);
        ok = doc.OnOpenDocument(U16(folder.File(name)));
    }
};

// ---- golden files ------------------------------------------------------------------------------------

TEST(NativeFormatGolden, CurrentVersionReadsToTheExactLayers) {
    ScratchFolder folder;
    const File f = SampleFile();
    OpenedFile o(folder, qlm_golden::Build(f));
    ASSERT_TRUE(o.ok) << (o.host.messages.empty() ? "" : o.host.messages[0]);
    // The order comes from following the links from the head. A reader that ordered layers by slot
    // number would give 0, 1, 2.
    EXPECT_EQ(Chain(o.doc), (std::vector<int>{0, 2, 1}));
    ExpectChainInvariants(o.doc);
    EXPECT_EQ(std::u16string(o.doc.m_Layers.szName), f.canvasName);
    EXPECT_EQ(o.doc.m_Layers.nWidth, 4);
    EXPECT_EQ(o.doc.m_Layers.nHeight, 3);
    EXPECT_EQ(o.doc.m_Layers.nBpp, 24);
    for (const Layer& g : f.layers) ExpectLayerMatches(o.doc.m_Layers.rec[g.slot], g);
    EXPECT_EQ(std::u16string(o.doc.m_szFileName), u"in.qlm");
    EXPECT_EQ(RecordName(o.doc, 0), "Opening....");
    EXPECT_FALSE(o.doc.IsModified());
    EXPECT_TRUE(o.host.messages.empty());
}

// Checks the writer in two steps: a golden file opened and saved must equal the layout built
// independently by the test, and that output opened and saved again must not change by a byte.
TEST(NativeFormatGolden, WriterMatchesTheGoldenBytesAndRewritesItself) {
    ScratchFolder folder;
    File f = SampleFile();
    OpenedFile o(folder, qlm_golden::Build(f));
    ASSERT_TRUE(o.ok);
    const std::string out = folder.File("out.qlm");
    ASSERT_TRUE(o.doc.OnSaveDocument(U16(out)));
    const std::vector<std::uint8_t> written = ReadBytes(out);
    // The header keeps the work buffer size as it is in memory at the time of writing.
    f.workSize = o.doc.m_Layers.nWorkSize;
    const std::vector<std::uint8_t> golden = qlm_golden::Build(f);
    ASSERT_EQ(written.size(), golden.size());
    // The sizes were asserted equal, so the index stays in range for both. Comparing byte by byte
    // stops at the first difference and reports its offset, which leads to the field that is
    // wrong.
    for (std::size_t i = 0; i < golden.size(); ++i) ASSERT_EQ(written[i], golden[i]) << "byte " << i;
    // The file starts as text: a newline, the version, the head slot and the current slot,
    // separated by spaces. The binary canvas header follows with no separator.
    const std::string start = "\n362 0 0";
    EXPECT_EQ(std::string(written.begin(), written.begin() + start.size()), start);

    OpenedFile again(folder, written, "again.qlm");
    ASSERT_TRUE(again.ok);
    const std::string out2 = folder.File("out2.qlm");
    ASSERT_TRUE(again.doc.OnSaveDocument(U16(out2)));
    EXPECT_EQ(ReadBytes(out2), written);
}

TEST(NativeFormatGolden, Version36RecordsEndAfterTheFaceName) {
    ScratchFolder folder;
    File f = SampleFile(36);
    OpenedFile o(folder, qlm_golden::Build(f));
    ASSERT_TRUE(o.ok);
    // The file is already built and opened, so changing the golden layers here alters only what is
    // expected. SampleFile gives the text layer 15, 90 and 1 for these fields; a version 36 file
    // must yield 10, 100 and 0 instead.
    for (Layer& g : f.layers) {
        g.lineSpacing10 = 10;
        g.widthRatio = 100;
        g.align = 0;
        ExpectLayerMatches(o.doc.m_Layers.rec[g.slot], g);
    }
}

TEST(NativeFormatGolden, Version31TextLayersTakeTheLayerOriginAndAClampedFont) {
    struct Case {
        int font;
        int expected;
    };
    // The font size is held between 20 and 40 for this version: 12 is raised to 20, 30 stays, and
    // 50 is lowered to 40.
    for (const Case c : {Case{12, 20}, Case{30, 30}, Case{50, 40}}) {
        SCOPED_TRACE(c.font);
        ScratchFolder folder;
        File f = SampleFile(31);
        f.layers[1].fontSize = c.font;
        f.layers[1].x = -1;  // a text layer wider than the canvas, off its left edge
        f.layers[1].width = 5;
        // The sizes must follow the new width, 5 * 3 = 15 with 5-byte rows, or the file would be
        // refused for sizes that disagree rather than read.
        f.layers[1].planeSize = f.layers[1].bitsSize = 15;
        f.layers[1].rowSize = 5;
        f.layers[1].bits.assign(15, 7);
        f.layers[1].alpha.assign(15, 0);
        f.layers[1].shadow.assign(15, 0);
        OpenedFile o(folder, qlm_golden::Build(f));
        ASSERT_TRUE(o.ok);
        const LayerRecord& r = o.doc.m_Layers.rec[2];
        EXPECT_EQ(r.nFontSize, c.expected);
        // The sample's text position of 1, 2 is not used; the layer's own x = -1 and y = 0 take
        // its place.
        EXPECT_EQ(r.nTextX, -1);
        EXPECT_EQ(r.nTextY, 0);
        EXPECT_EQ(r.nLineSpacing10, 10);
        EXPECT_EQ(r.nWidthRatio, 100);
        EXPECT_EQ(r.nAlign, 0);
        // Only text layers change; the raster layers keep what their 396 bytes said.
        EXPECT_EQ(o.doc.m_Layers.rec[1].nTransparency, 100);
        EXPECT_EQ(Plane(o.doc.m_Layers.rec[1].pBits, 80), f.layers[2].bits);
    }
}

TEST(NativeFormatGolden, OverlongTextIsCutAndTheRestSkipped) {
    ScratchFolder folder;
    File f = SampleFile();
    Layer& text = f.layers[1];
    // 800 is above the 700 bytes a layer keeps. The stored block is 1,600 bytes, of which the
    // first 1,400 are kept, and the two terminating zeros bring the buffer to 1,402. The remaining
    // 200 bytes must still be stepped over, since the next layer follows them.
    text.textBytes = 800;
    std::u16string long_text(800, u'가');
    text.textBlock = TextBlock(long_text, 800);  // 1,600 bytes
    OpenedFile o(folder, qlm_golden::Build(f));
    ASSERT_TRUE(o.ok);
    const LayerRecord& r = o.doc.m_Layers.rec[2];
    EXPECT_EQ(r.nTextBytes, 700);
    std::vector<std::uint8_t> expected(text.textBlock.begin(), text.textBlock.begin() + 1400);
    expected.resize(1402, 0);
    EXPECT_EQ(Plane(r.pText, 1402), expected);
    // The layer after it is read from the right place.
    ExpectLayerMatches(o.doc.m_Layers.rec[1], f.layers[2]);
}

TEST(NativeFormatGolden, CanvasNamesThatLookLikeDigitsAfterTheCurrentLayer) {
    // The header follows the current layer's number directly; '3' and U+BC30 both start with a digit byte.
    for (const std::u16string& name :
         {std::u16string(u"3D그림"), std::u16string(u"배경"), std::u16string(u"12")}) {
        // Each of the three slots is a valid current layer, so only the parsing can fail. With
        // current layer 1 and a name starting with U+BC30, stored as 30 BC, a reader that takes
        // every digit would see 10, and the header would then start one byte late.
        for (int current : {0, 1, 2}) {
            SCOPED_TRACE(current);
            ScratchFolder folder;
            File f = SampleFile();
            f.canvasName = name;
            f.current = current;
            OpenedFile o(folder, qlm_golden::Build(f));
            ASSERT_TRUE(o.ok);
            EXPECT_EQ(std::u16string(o.doc.m_Layers.szName), name);
            EXPECT_EQ(Chain(o.doc), (std::vector<int>{0, 2, 1}));
        }
    }
}

TEST(NativeFormatGolden, NamesWithoutTerminatorAreCut) {
    ScratchFolder folder;
    File f = SampleFile();
    // Stored names have room for 100 code units and the face for 50. Filling them completely
    // leaves no zero at the end, so the reader must give up the last unit for its own terminator,
    // leaving 99 and 49.
    f.canvasName = std::u16string(100, u'가');
    f.layers[2].name = std::u16string(100, u'나');
    f.layers[1].face = std::u16string(50, u'다');
    OpenedFile o(folder, qlm_golden::Build(f));
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(std::u16string(o.doc.m_Layers.szName), std::u16string(99, u'가'));
    EXPECT_EQ(NameOf(o.doc.m_Layers.rec[1]), std::u16string(99, u'나'));
    EXPECT_EQ(std::u16string(o.doc.m_Layers.rec[2].szFace), std::u16string(49, u'다'));
}

// ---- malformed files ---------------------------------------------------------------------------------

void ExpectCleanFailure(OpenedFile& o, const char* message) {
    // A failed open must leave the document empty, not half read: no head, an empty chain, and
    // each slot unused with no pixel buffer, including slots filled before the bad value was
    // reached.
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.doc.m_nHeadLayer, -1);
    EXPECT_TRUE(Chain(o.doc).empty());
    for (const LayerRecord& r : o.doc.m_Layers.rec) {
        EXPECT_EQ(r.bUsed, 0);
        EXPECT_EQ(r.pBits, nullptr);
    }
    // Exactly one message is expected, so an error must not be reported again on the way out. The
    // assertion also guards the index below.
    ASSERT_EQ(o.host.messages.size(), 1u);
    EXPECT_EQ(o.host.messages[0], message);
}

TEST(NativeFormatMalformed, TruncatedAnywhereFailsCleanly) {
    ScratchFolder folder;
    const std::vector<std::uint8_t> whole = qlm_golden::Build(SampleFile());
    // Every length short of the whole file, so every field boundary and every place inside a field.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        OpenedFile o(folder, std::vector<std::uint8_t>(whole.begin(), whole.begin() + n));
        // Two bytes give only "\n3", which is no known version. From three bytes on the version is
        // accepted, and the missing rest is reported as a file that cannot be opened.
        ExpectCleanFailure(o, n < 3 ? kMsgVersion : kMsgCannotOpen);  // "\n36" is a version
    }
}

// Each case spoils one aspect of the valid sample before it is built, so a refusal can be traced
// to that change. A case without a message of its own expects kMsgCannotOpen.
TEST(NativeFormatMalformed, HostileValuesFailCleanly) {
    struct Case {
        const char* what;
        std::function<void(File&)> change;
        const char* message = kMsgCannotOpen;
    };
    const std::vector<Case> cases = {
        {"other version", [](File& f) { f.version = 99; }, kMsgVersion},
        {"head outside the slots", [](File& f) { f.head = 40; }},
        {"head not the first layer", [](File& f) { f.head = 2; }},
        {"current outside the slots", [](File& f) { f.current = 40; }},
        {"current not a layer", [](File& f) { f.current = 5; }},
        {"negative width", [](File& f) { f.width = -4; }},
        {"zero height", [](File& f) { f.height = 0; }},
        {"huge canvas",
         [](File& f) {
             // The true data size, 300,000 * 100,000 = 30,000,000,000, does not fit in 32 bits.
             // The remainder stored is 2,082,712,589, still positive, so a check for negative
             // sizes alone would not catch this file.
             f.width = 100000;
             f.height = 100000;
             f.dataSize = static_cast<std::int32_t>(300000LL * 100000 % 0x7FFFFFFF);
         }},
        {"negative data size", [](File& f) { f.dataSize = -36; }},
        {"data size beyond the file", [](File& f) { f.dataSize = 0x7FFFFFF0; }},
        {"odd depth", [](File& f) { f.bpp = 7; }},
        {"palette on a true-colour canvas", [](File& f) { f.palColors = 5; }},
        {"unknown image type", [](File& f) { f.imageType = 99; }},
        {"slot 40 in a layer line", [](File& f) { f.layers[1].slot = 40; }},
        {"slot other than the link named", [](File& f) { f.layers[1].slot = 3; }},
        {"a cycle back to the head", [](File& f) { f.layers[2].next = 0; }},
        {"a link to itself", [](File& f) { f.layers[2].next = 1; }},
        {"a dangling link", [](File& f) { f.layers[2].next = 7; }},
        {"a link outside the slots", [](File& f) { f.layers[0].next = 41; }},
        {"unknown kind", [](File& f) { f.layers[2].kind = 5; }},
        {"blend mode 1", [](File& f) { f.layers[2].blend = 1; }},
        {"blend mode 10", [](File& f) { f.layers[2].blend = 10; }},
        {"negative text size", [](File& f) { f.layers[1].lineTextSize = -5; }},
        {"text block beyond the file", [](File& f) { f.layers[1].lineTextSize = 400000; }},
        {"text size beyond int", [](File& f) { f.layers[1].lineTextSize = 99999999999LL; }},
        {"pixel size that disagrees", [](File& f) { f.layers[2].bitsSize += 4; }},
        {"zero layer width", [](File& f) { f.layers[2].width = 0; }},
        {"huge layer",
         [](File& f) {
             // 50,000 * 50,000 is 2,500,000,000 pixels, already more than a signed 32-bit integer
             // can hold, before the bytes per pixel are counted.
             f.layers[2].width = 50000;
             f.layers[2].height = 50000;
         }},
        {"layer sizes whose products overflow",
         [](File& f) {
             // The product of the two sides is about 4.6e18 and still fits in a signed 64-bit
             // integer, but three bytes per pixel bring it to about 1.4e19, which does not. Size
             // checks therefore cannot rely on 64-bit arithmetic alone.
             f.layers[2].width = 0x7FFFFFF0;
             f.layers[2].height = 0x7FFFFFF0;
         }},
        {"far-off position", [](File& f) { f.layers[2].x = 1 << 30; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        // A fresh sample for each case keeps one change from carrying over into the next.
        File f = SampleFile();
        c.change(f);
        OpenedFile o(folder, qlm_golden::Build(f));
        ExpectCleanFailure(o, c.message);
    }
}

TEST(NativeFormatMalformed, NotAFileOrEmpty) {
    FakeHost host;
    CDornDoc doc(&host);
    EXPECT_FALSE(doc.OnOpenDocument(u"/nonexistent/folder/x.qlm"));
    EXPECT_EQ(doc.m_nHeadLayer, -1);
}

// ---- round trips -------------------------------------------------------------------------------------

// A document with raster layers of every blend mode a user sets, opacity, positions, names and a text layer.
struct RichDocument : DocFixture {
    // Builds a 7 x 5 document whose layers differ in pixels, alpha and settings, so that swapped
    // layers or mixed-up planes show after a round trip. The code relies on the chain having at
    // least four layers.
    RichDocument() : DocFixture(7, 5, 4) {
        CDornDoc& d = *doc;
        const std::vector<int> chain = Chain(d);
        for (std::size_t k = 0; k < chain.size(); ++k) {
            LayerRecord& r = rec(chain[k]);
            // The factor k shifts the pattern from layer to layer, and the cast wraps values above
            // 255. Shadow planes get the same ramp in each layer.
            for (std::int32_t i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(k * 31 + i);
            for (std::int32_t i = 0; i < r.nPlaneSize; ++i)
                r.pTrans[i] = static_cast<std::uint8_t>(255 - k * 40 - i);
            for (std::int32_t i = 0; i < r.nPlaneSize; ++i) r.pShadow[i] = static_cast<std::uint8_t>(i);
        }
        rec(chain[1]).nBlend = 9;
        rec(chain[1]).nTransparency = 77;
        rec(chain[2]).nBlend = 6;
        rec(chain[2]).bVisible = 0;
        const std::u16string name = u"이름 있는 층";
        std::copy(name.begin(), name.end(), rec(chain[2]).szName);
        // A text layer larger than the canvas, off its corner.
        CDornDoc::NewLayerParams p;
        p.bpp = 24;
        p.slot = chain[3];
        p.x = -2;
        p.y = -1;
        // At -2, -1 the 9 x 6 layer covers columns -2 to 6 and rows -1 to 4, so it fills the
        // canvas and overhangs two of its sides.
        p.width = 9;
        p.height = 6;
        p.canvasWidth = 7;
        p.canvasHeight = 5;
        p.kind = kLayerText;
        EXPECT_TRUE(d.CreateLayer(p));
        LayerRecord& t = rec(chain[3]);
        const std::u16string text = u"안녕 Quill";
        // Eight code units make 16 bytes, and the buffer is 2 * 16 + 2 = 34 bytes, zero-filled so
        // that what follows the text is terminated. Keep this size rule, since code that handles
        // the text reads by it.
        t.nTextBytes = static_cast<std::int32_t>(2 * text.size());
        t.pText = AllocLayerBufferFilled(2 * t.nTextBytes + 2, 0);
        std::memcpy(t.pText, text.data(), 2 * text.size());
        t.nFontSize = 33;
        t.clrText = 0x00A0B0C0;
        t.nTextX = 3;
        t.nTextY = 4;
        t.nLineSpacing10 = 12;
        t.nWidthRatio = 80;
        t.nAlign = 2;
        for (std::int32_t i = 0; i < t.nBitsSize; ++i) t.pBits[i] = static_cast<std::uint8_t>(i * 5);
    }
};

TEST(NativeFormatRoundTrip, EveryLayerComesBackAsItWas) {
    ScratchFolder folder;
    RichDocument f;
    // Both modified marks are set first, so the checks after the save prove that saving cleared
    // them.
    f.d().SetModifiedFlag(true);
    f.d().m_bDocModified = 1;
    f.host.values.m_nCurTool = 1345;
    const std::string path = folder.File("rich.qlm");
    ASSERT_TRUE(f.d().OnSaveDocument(U16(path)));
    EXPECT_FALSE(f.d().IsModified());
    EXPECT_EQ(f.d().m_bDocModified, 0);
    EXPECT_EQ(f.host.values.m_nCurTool, 1345);  // saving keeps the user's tool

    FakeHost host;
    CDornDoc back(&host);
    ASSERT_TRUE(back.OnOpenDocument(U16(path)));
    // The slots must match as well as the order, because the loop below uses one slot number for
    // both documents.
    ASSERT_EQ(Chain(back), Chain(f.d()));
    for (int slot : Chain(back)) {
        SCOPED_TRACE(slot);
        const LayerRecord& a = f.d().m_Layers.rec[slot];
        const LayerRecord& b = back.m_Layers.rec[slot];
        EXPECT_EQ(NameOf(b), NameOf(a));
        EXPECT_EQ(b.nKind, a.nKind);
        EXPECT_EQ(b.nBlend, a.nBlend);
        EXPECT_EQ(b.nTransparency, a.nTransparency);
        EXPECT_EQ(b.bVisible, a.bVisible);
        EXPECT_EQ(b.x, a.x);
        EXPECT_EQ(b.y, a.y);
        EXPECT_EQ(b.nWidth, a.nWidth);
        EXPECT_EQ(b.nHeight, a.nHeight);
        EXPECT_EQ(Bytes(b.pBits, b.nBitsSize), Bytes(a.pBits, a.nBitsSize));
        EXPECT_EQ(Bytes(b.pTrans, b.nPlaneSize), Bytes(a.pTrans, a.nPlaneSize));
        EXPECT_EQ(Bytes(b.pShadow, b.nPlaneSize), Bytes(a.pShadow, a.nPlaneSize));
        EXPECT_EQ(b.nTextBytes, a.nTextBytes);
        if (a.nKind == kLayerText) {
            EXPECT_EQ(Bytes(b.pText, 2 * b.nTextBytes), Bytes(a.pText, 2 * a.nTextBytes));
            // Literal values from RichDocument are expected here rather than those of the saved
            // document, so a save that altered its source would not go unnoticed.
            EXPECT_EQ(b.nFontSize, 33);
            EXPECT_EQ(b.clrText, 0x00A0B0C0u);
            EXPECT_EQ(b.nTextX, 3);
            EXPECT_EQ(b.nTextY, 4);
            EXPECT_EQ(b.nLineSpacing10, 12);
            EXPECT_EQ(b.nWidthRatio, 80);
            EXPECT_EQ(b.nAlign, 2);
        }
    }
    // The composite block holds the flattened picture of the visible layers.
    const std::vector<std::uint8_t> file = ReadBytes(path);
    std::vector<std::uint32_t> canvas =
        Plaxon().ComposeCanvas(f.d().m_Layers, f.d().m_nHeadLayer, -1, f.d().m_nHeadLayer);
    ASSERT_EQ(canvas.size(), 35u);
    // The text start is 7 characters plus the digits of the current layer, then comes the 256-byte
    // canvas header. With a one-digit current layer the composite begins at 7 + 1 + 256 = 264. The
    // literal assumes head slot 0.
    const std::size_t headerEnd =
        std::string("\n362 0 ").size() + std::to_string(f.d().m_nCurLayer).size() + 256;
    const int rowBytes = qlm_golden::RowBytes(24, 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const std::uint32_t c = canvas[static_cast<std::size_t>(y) * 7 + x];
            // Rows are 21 bytes padded to 24 and come in the same order as the canvas rows, with
            // the low colour byte first. Pixel 6, 4 is thus at 264 + 4 * 24 + 18 = 378.
            const std::size_t at = headerEnd + static_cast<std::size_t>(y) * rowBytes + 3 * x;
            EXPECT_EQ(file[at], c & 0xFF);
            EXPECT_EQ(file[at + 2], (c >> 16) & 0xFF);
        }
}

// An indexed canvas opens as true colour; the text layer's coverage bytes go through unchanged.
TEST(NativeFormatRoundTrip, AnIndexedCanvasWithATextLayerOpensAsTrueColour) {
    ScratchFolder folder;
    DocFixture f(7, 5, 2);
    CDornDoc& d = f.d();
    d.OnConvertTo8Bit();
    ASSERT_EQ(d.m_Layers.nBpp, 8);
    CDornDoc::NewLayerParams p;
    p.bpp = 8;
    p.palColors = d.m_Layers.nPalColors;
    p.slot = d.LastLayer();
    p.width = 7;
    p.height = 5;
    p.canvasWidth = 7;
    p.canvasHeight = 5;
    p.kind = kLayerText;
    ASSERT_TRUE(d.CreateLayer(p));
    LayerRecord& t = f.rec(p.slot);
    const std::u16string text = u"가";
    // One character is 2 bytes, so the buffer needs 2 * 2 + 2 = 6.
    t.nTextBytes = 2;
    t.pText = AllocLayerBufferFilled(6, 0);
    std::memcpy(t.pText, text.data(), 2);
    t.clrText = 0x00102030;
    for (std::int32_t i = 0; i < t.nBitsSize; ++i) t.pBits[i] = static_cast<std::uint8_t>(i * 7);
    for (std::int32_t i = 0; i < t.nPlaneSize; ++i) t.pTrans[i] = static_cast<std::uint8_t>(255 - i);
    // Copies are taken before saving, so the comparison does not depend on what the save does to
    // the layer.
    const std::vector<std::uint8_t> coverage = Bytes(t.pBits, t.nBitsSize);
    const std::vector<std::uint8_t> alpha = Bytes(t.pTrans, t.nPlaneSize);
    const std::string path = folder.File("indexed_text.qlm");
    ASSERT_TRUE(d.OnSaveDocument(U16(path)));

    FakeHost host;
    CDornDoc back(&host);
    ASSERT_TRUE(back.OnOpenDocument(U16(path))) << (host.messages.empty() ? "" : host.messages[0]);
    EXPECT_EQ(back.m_Layers.nBpp, 24);
    const LayerRecord& b = back.m_Layers.rec[p.slot];
    ASSERT_EQ(b.nKind, kLayerText);
    // One byte per pixel without padding. Treating the layer as 8-bit raster would give rows of 8
    // bytes, and converting it to true colour rows of 24.
    EXPECT_EQ(b.nRowSize, 7);
    EXPECT_EQ(Bytes(b.pBits, b.nBitsSize), coverage);
    EXPECT_EQ(Bytes(b.pTrans, b.nPlaneSize), alpha);
    EXPECT_EQ(b.clrText, 0x00102030u);
    ExpectChainInvariants(back);
}

TEST(NativeFormatRoundTrip, ABrokenChainFailsTheSaveAndLeavesTheOldFile) {
    ScratchFolder folder;
    RichDocument f;
    const std::string path = folder.File("kept.qlm");
    WriteBytes(path, {1, 2, 3});
    f.d().SetModifiedFlag(true);
    const int last = f.d().LastLayer();
    // 45 lies outside the slots, and the link to the head further down makes a cycle. The writer
    // has to notice both before it replaces the existing file.
    f.rec(last).nNext = 45;
    EXPECT_FALSE(f.d().OnSaveDocument(U16(path)));
    f.rec(last).nNext = static_cast<std::int16_t>(f.d().m_nHeadLayer);  // a cycle
    EXPECT_FALSE(f.d().OnSaveDocument(U16(path)));
    // The chain is made whole again before the fixture is destroyed. The checks below then show
    // the three old bytes, the modified mark and no second file in the folder.
    f.rec(last).nNext = -1;
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(f.d().IsModified());
    EXPECT_EQ(folder.EntryCount(), 1u);
}

// ---- a full disk -------------------------------------------------------------------------------------

class FailingDisk : public ::testing::Test {
  protected:
    // The hook is shared by all writers in the process. Clearing it here also covers a test that
    // leaves early through a failed assertion, which would otherwise make later saves fail.
    void TearDown() override { SafeFileWriter::FailureHook() = nullptr; }
};

TEST_F(FailingDisk, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    // About 1.8 MB, so the disk can fill at the first block, in the middle and near the end.
    for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{300000}, std::uint64_t{1700000}}) {
        SCOPED_TRACE(limit);
        ScratchFolder folder;
        DocFixture f(300, 300, 4);
        const std::string path = folder.File("doc.qlm");
        ASSERT_TRUE(f.d().OnSaveDocument(U16(path)));
        const std::vector<std::uint8_t> before = ReadBytes(path);
        f.d().SetModifiedFlag(true);
        f.d().m_bDocModified = 1;
        // One changed byte makes the new file differ from the old one, so an overwrite cannot pass
        // for a kept file.
        f.rec(0).pBits[0] ^= 0xFF;
        // Returning false makes the write fail. With a limit of 0 the condition never holds, so
        // the first write already fails.
        SafeFileWriter::FailureHook() = [limit](std::uint64_t written) { return written < limit; };
        EXPECT_FALSE(f.d().OnSaveDocument(U16(path)));
        SafeFileWriter::FailureHook() = nullptr;
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_TRUE(f.d().IsModified());
        EXPECT_EQ(f.d().m_bDocModified, 1);
        EXPECT_EQ(folder.EntryCount(), 1u) << "temporary file left behind";
    }
}

// A real full disk: a 64 KiB tmpfs in a private mount namespace (where the system allows one).
TEST_F(FailingDisk, ASmallTmpfsFillsUpAndTheOldFileSurvives) {
    // The mount happens in a child process, so the namespace change does not touch the test run.
    // The child reports through its exit status: 77 for no permission or no mount, 2 to 5 for the
    // step that failed, 0 for success.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char dir[] = "/tmp/quill_full_disk.XXXXXX";
        // The order matters: the new namespace comes first, then the root is made private so that
        // the tmpfs mount does not spread to the parent's namespace. mkdtemp fills in the name in
        // place, which is why dir is a writable array.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !mkdtemp(dir) || mount("tmpfs", dir, "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        // The compositor's worker threads did not come along into this process; and should anything
        // else wait for a thread that is not there, the child ends instead of hanging the run.
        Plaxon::s_bParallelCompose = false;
        alarm(60);
        const std::string path = std::string(dir) + "/doc.qlm";
        // The old file of 1,000 bytes fits in 64 KiB, while the 300 x 300 picture has 270,000
        // bytes of pixels and cannot.
        const std::vector<std::uint8_t> old(1000, 0x5A);
        WriteBytes(path, old);
        int status = 0;
        {
            // The inner block destroys the document and host before the tmpfs is unmounted; _exit
            // would not run their destructors.
            FakeHost host;
            CDornDoc doc(&host);
            if (!doc.CreateBlankImage(300, 300, 24, 0)) status = 2;
            doc.SetModifiedFlag(true);
            if (status == 0 && doc.OnSaveDocument(U16(path))) status = 3;
            if (status == 0 && ReadBytes(path) != old) status = 4;
            if (status == 0 && !doc.IsModified()) status = 5;
        }
        umount(dir);
        rmdir(dir);
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by the alarm dies from a signal, so it fails here instead of being read as an
    // exit status.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FailingDisk, AFolderThatCannotBeWrittenFailsTheSave) {
    RichDocument f;
    f.d().SetModifiedFlag(true);
    // A folder that does not exist fails for the superuser too, which a folder without write
    // permission would not.
    EXPECT_FALSE(f.d().OnSaveDocument(u"/nonexistent/folder/doc.qlm"));
    EXPECT_TRUE(f.d().IsModified());
}

}  // namespace
