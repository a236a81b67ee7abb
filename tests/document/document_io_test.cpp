// Opening and saving documents by file type: the type table, raster files opened as one base layer,
// flattened raster saves (BMP, JPEG, TIFF, GIF), PSD opens, and the save-as flow with its naming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/file_types.h"
#include "engine/psd_reader.h"
#include "platform/core/file_writer.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_test_util.h"

namespace {

const char* const kMsgNameTooLong = "그림파일명이 너무 깁니다.";
const char* const kMsgCannotOpen = "해당 파일을 열 수 없습니다.";

std::string Fixture(const std::string& name) {
    return std::string(QUILL_FIXTURES) + "/" + name;
}

// ---- the type table ----------------------------------------------------------------------------------

TEST(FileTypes, ExtensionsAndVersions) {
    struct Case {
        const char16_t* extension;
        int code;
    };
    for (const Case c : {Case{u"jpg", 0}, Case{u"JPEG", 0}, Case{u"bmp", 1}, Case{u"Gif", 2}, Case{u"tif", 3},
                         Case{u"TIFF", 3}, Case{u"pcx", 4}, Case{u"qlm", 5}, Case{u"sco", 6}, Case{u"psd", 7},
                         Case{u"png", -1}, Case{u"", -1}, Case{u"jpg ", -1}, Case{u"qlmtmp", -1}}) {
        SCOPED_TRACE(std::string(c.extension, c.extension + std::char_traits<char16_t>::length(c.extension)));
        EXPECT_EQ(CDornDoc::FileTypeFromExtension(c.extension), c.code);
    }
    EXPECT_EQ(GetFileExtension(u"/home/a.b/picture"), u"");
    EXPECT_EQ(GetFileExtension(u"/home/a/photo.old.GIF"), u"gif");
    EXPECT_EQ(GetFileExtension(u"C:\\pictures\\x.Qlm"), u"qlm");
    EXPECT_EQ(FileNamePart(u"/home/a/b.jpg"), u"b.jpg");

    for (auto [version, size] : {std::pair{10, 685}, {31, 397}, {36, 384}, {362, 396}, {-1, 396}, {37, 396}})
        EXPECT_EQ(CDornDoc::LayerRecordSizeForVersion(version), size) << version;

    for (int code : {0, 1, 2, 3, 5, 8}) EXPECT_TRUE(CanSaveFileType(code)) << code;
    for (int code : {4, 6, 7, -1, 9}) EXPECT_FALSE(CanSaveFileType(code)) << code;
    EXPECT_EQ(GetFileTypePattern(6), u"");
    EXPECT_EQ(DefaultExtensionOf(3), u".tif");
    EXPECT_EQ(DefaultExtensionOf(8), u".bmp");
}

// ---- opening -----------------------------------------------------------------------------------------

struct IoTest : ::testing::Test {
    FakeHost host;
    ScratchFolder folder;
    std::vector<CDornDoc::SaveDialogRequest> asked;
    std::vector<std::u16string> pathsChanged;
    // The dialog's answer: the chosen path (empty: Cancel) and type.
    std::u16string answer;
    int answerType = 1;

    void SetUp() override {
        CDornDoc::FileHooks().askSaveImagePath = [this](CDornDoc::SaveDialogRequest& r) {
            asked.push_back(r);
            if (answer.empty()) return false;
            r.name = answer;
            r.chosenType = answerType;
            return true;
        };
        CDornDoc::FileHooks().pathChanged = [this](CDornDoc&, const std::u16string& p) {
            pathsChanged.push_back(p);
        };
    }
    void TearDown() override {
        CDornDoc::FileHooks() = CDornDoc::FileServices{};
        SafeFileWriter::FailureHook() = nullptr;
    }
};

using OpenTest = IoTest;

TEST_F(OpenTest, RefusedPaths) {
    CDornDoc doc(&host);
    EXPECT_FALSE(doc.OnOpenDocument(u""));
    EXPECT_FALSE(doc.OnOpenDocument(U16(folder.File("noextension"))));
    EXPECT_FALSE(doc.OnOpenDocument(U16(folder.File("picture.png"))));
    EXPECT_TRUE(host.messages.empty());

    // The file-name part must stay below 100 characters.
    const std::string longName(96, 'n');
    EXPECT_FALSE(doc.OnOpenDocument(U16(folder.File(longName + ".bmp"))));  // 100 characters
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kMsgNameTooLong);
    host.Clear();
    EXPECT_FALSE(doc.OnOpenDocument(U16(folder.File(longName.substr(1) + ".bmp"))));  // 99: tried, missing
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kMsgCannotOpen);
    EXPECT_EQ(doc.m_pImage, nullptr);
}

TEST_F(OpenTest, AFileTheEngineCannotDecode) {
    const std::string path = folder.File("broken.jpg");
    WriteBytes(path, std::vector<std::uint8_t>(300, 0x42));
    CDornDoc doc(&host);
    EXPECT_FALSE(doc.OnOpenDocument(U16(path)));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kMsgCannotOpen);
    EXPECT_EQ(doc.m_pImage, nullptr);
    EXPECT_EQ(doc.m_nHeadLayer, -1);
}

// A raster file opens as one base layer holding exactly the engine's decoded rows, and a change undoes
// to the opened rows.
TEST_F(OpenTest, RasterFilesBecomeOneBaseLayer) {
    for (const char* name :
         {"bmp/im_24bit.bmp", "bmp/pil_32bit.bmp", "bmp/pil_8bit.bmp", "bmp/im_topdown_24bit.bmp",
          "pcx/im_24bit.pcx", "tiff/rgb_lzw.tif", "gif/pil_8bit.gif", "jpeg/rgb_baseline.jpg",
          "jpeg/rgb_progressive.jpg", "jpeg/pillow_420.jpg", "jpeg/grey.jpg"}) {
        SCOPED_TRACE(name);
        Plaxon decoded(Fixture(name).c_str(), CDornDoc::FileTypeFromExtension(GetFileExtension(U16(name))));
        ASSERT_TRUE(decoded.HasImage());
        FakeHost h;
        CDornDoc doc(&h);
        ASSERT_TRUE(doc.OnOpenDocument(U16(Fixture(name))));
        EXPECT_EQ(Chain(doc), std::vector<int>{0});
        const LayerRecord& base = doc.m_Layers.rec[0];
        EXPECT_EQ(base.nKind, kLayerImage);
        EXPECT_EQ(doc.m_Layers.nWidth, decoded.Width());
        EXPECT_EQ(doc.m_Layers.nHeight, decoded.Height());
        if (decoded.Bpp() == 24) {
            EXPECT_EQ(Bytes(base.pBits, base.nBitsSize), Bytes(decoded.pImageBits, base.nBitsSize));
        } else if (decoded.Bpp() == 32) {
            // Four bytes a pixel open as three: the fourth is dropped.
            for (int y = 0; y < decoded.Height(); ++y)
                for (int x = 0; x < decoded.Width(); ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(base.pBits[y * base.nRowSize + 3 * x + c],
                                  decoded.pImageBits[y * decoded.Info.nRowBytes + 4 * x + c])
                            << x << "," << y;
        }
        EXPECT_EQ(doc.GetPathName(), U16(Fixture(name)));
        EXPECT_EQ(doc.GetTitle(), FileNamePart(U16(name)));
        EXPECT_EQ(RecordName(doc, 0), "Opening....");
        EXPECT_TRUE(h.messages.empty());

        LayerRecord& live = doc.m_Layers.rec[0];
        const auto opened = Bytes(live.pBits, live.nBitsSize);
        std::memset(live.pBits, 0x5A, static_cast<std::size_t>(live.nBitsSize));
        doc.PushUndo("x", kUndoPixels, -1);
        doc.OnEditUndo();
        EXPECT_EQ(doc.m_nUndoPos, 0);
        EXPECT_EQ(Bytes(doc.m_Layers.rec[0].pBits, doc.m_Layers.rec[0].nBitsSize), opened);
    }
}

// A PSD file is decoded from the file being opened; a picture some preview left in the main frame is
// not used.
// A layered file decodes no picture into the engine, whose operations then refused to run: the
// negative and a filter left a reopened document unchanged. They now work as on a raster open, and
// Save still proposes the file's own type.
TEST_F(OpenTest, LayeredFilesLetTheEngineOperationsRun) {
    for (const char* type : {"qlm", "sco"}) {
        SCOPED_TRACE(type);
        const std::string path = folder.File(std::string("layers.") + type);
        std::vector<std::uint8_t> before;
        {
            FakeHost h;
            CDornDoc d(&h);
            ASSERT_TRUE(d.CreateBlankImage(12, 7, 24, 0));
            LayerRecord& r = d.m_Layers.rec[d.m_nCurLayer];
            for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(37 * i);
            ASSERT_TRUE(d.OnSaveDocument(U16(path)));
        }
        FakeHost h;
        CDornDoc d(&h);
        ASSERT_TRUE(d.OnOpenDocument(U16(path)));
        ASSERT_NE(d.m_pImage, nullptr);
        EXPECT_TRUE(d.m_pImage->HasImage());
        EXPECT_EQ(static_cast<int>(d.m_pImage->Info.nFormat), CDornDoc::FileTypeFromExtension(U16(type)));
        const LayerRecord& r = d.m_Layers.rec[d.m_nCurLayer];
        before = Bytes(r.pBits, r.nBitsSize);
        d.OnInvert();
        const std::vector<std::uint8_t> inverted = Bytes(r.pBits, r.nBitsSize);
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < 3 * r.nWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * r.nRowSize + x;
                ASSERT_EQ(inverted[i], 255 - before[i]) << x << "," << y;
            }
        EXPECT_TRUE(d.ApplyFilterByName("흐리게", 3, 0, 0));
    }
}

TEST_F(OpenTest, PsdDecodesTheFileBeingOpened) {
    auto stale = std::make_shared<PlatformBitmap>();
    stale->width = stale->height = 1;
    stale->bpp = 24;
    stale->rows.assign(4, 0);
    host.values.m_nOpenOption = stale;
    CDornDoc doc(&host);
    ASSERT_TRUE(doc.OnOpenDocument(U16(Fixture("psd/rgb8_raw.psd"))));
    EXPECT_EQ(doc.m_Layers.nWidth, 23);
    EXPECT_EQ(doc.m_Layers.nHeight, 17);
    const std::vector<std::uint8_t> want = ReadBytes(Fixture("psd/rgb8_raw.rgb"));  // RGB, top row first
    const LayerRecord& base = doc.m_Layers.rec[0];
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            const std::uint8_t* px = base.pBits + (16 - y) * base.nRowSize + 3 * x;
            const std::uint8_t* rgb = want.data() + 3 * (y * 23 + x);
            ASSERT_EQ(px[2], rgb[0]) << x << "," << y;
            ASSERT_EQ(px[1], rgb[1]);
            ASSERT_EQ(px[0], rgb[2]);
        }
    // A PSD cannot be saved back as PSD: a plain Save asks for another name.
    EXPECT_FALSE(CanSaveFileType(doc.m_pImage->Info.nFormat));

    CDornDoc bad(&host);
    const std::string garbage = folder.File("garbage.psd");
    WriteBytes(garbage, {'8', 'B', 'P', 'S', 0, 9});
    host.Clear();
    EXPECT_FALSE(bad.OnOpenDocument(U16(garbage)));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], kMsgCannotOpen);
}

// ---- flattened raster saves ----------------------------------------------------------------------------

// Two layers over a 10 x 6 canvas: a base of four colour bands and a half-transparent top layer whose left
// half is opaque red, at an offset.
struct TwoLayerDoc : DocFixture {
    TwoLayerDoc() : DocFixture(10, 6, 2) {
        LayerRecord& base = rec(0);
        for (int y = 0; y < base.nHeight; ++y)
            for (int x = 0; x < base.nWidth; ++x) {
                std::uint8_t* p = base.pBits + y * base.nRowSize + 3 * x;
                const int band = x / 3;
                p[0] = static_cast<std::uint8_t>(band * 60);
                p[1] = static_cast<std::uint8_t>(200 - band * 50);
                p[2] = static_cast<std::uint8_t>(30 + band * 20);
            }
        const int top = Chain(*doc)[1];
        LayerRecord& t = rec(top);
        for (int y = 0; y < t.nHeight; ++y)
            for (int x = 0; x < t.nWidth; ++x) {
                std::uint8_t* p = t.pBits + y * t.nRowSize + 3 * x;
                p[0] = 0;
                p[1] = 0;
                p[2] = 255;
                t.pTrans[y * t.nWidth + x] = x < 5 ? 255 : 0;
            }
        doc->SetModifiedFlag(true);
        doc->m_bDocModified = 1;
    }
    // The picture the file should hold: the composed canvas as 24-bit rows.
    std::vector<std::uint8_t> Expected() {
        const auto canvas = Plaxon().ComposeCanvas(doc->m_Layers, doc->m_nHeadLayer, -1, doc->m_nHeadLayer);
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(Plaxon::CanvasDataSize(doc->m_Layers)), 0xFF);
        Plaxon::ConvertCompositeRows(doc->m_Layers, 24, rows.data(), canvas.data());
        return rows;
    }
};

// Colour at (x, y) of a decoded picture (any depth), as blue, green, red.
std::array<int, 3> PixelOf(const Plaxon& image, int x, int y) {
    const QuadColor q = image.GetPixelColor(x, y);
    return {static_cast<int>(QuadBlue(q)), static_cast<int>(QuadGreen(q)), static_cast<int>(QuadRed(q))};
}

using SaveTest = IoTest;

TEST_F(SaveTest, BmpAndTiffHoldTheFlattenedPictureOfTheDocumentBeingSaved) {
    for (const char* name : {"flat.bmp", "flat.tif", "FLAT.TIFF"}) {
        SCOPED_TRACE(name);
        TwoLayerDoc f;
        // Another window is active: the saved document is still the one composed.
        f.host.active = false;
        f.host.hasView = false;
        const std::string path = folder.File(name);
        ASSERT_TRUE(f.d().OnSaveDocument(U16(path)));
        EXPECT_FALSE(f.d().IsModified());
        EXPECT_EQ(f.d().m_bDocModified, 0);
        const int type = CDornDoc::FileTypeFromExtension(GetFileExtension(U16(path)));
        Plaxon back(path.c_str(), type);
        ASSERT_TRUE(back.HasImage());
        ASSERT_EQ(back.Width(), 10);
        ASSERT_EQ(back.Height(), 6);
        const std::vector<std::uint8_t> want = f.Expected();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                const std::uint8_t* w = want.data() + y * 32 + 3 * x;
                EXPECT_EQ(PixelOf(back, x, y), (std::array<int, 3>{w[0], w[1], w[2]})) << x << "," << y;
            }
        // The layers are untouched.
        EXPECT_EQ(Chain(f.d()).size(), 2u);
        EXPECT_EQ(f.d().m_Layers.nBpp, 24);
    }
}

// After each save the engine image holds the flattened picture in the depth it was written with,
// whether the save could take over the engine image's block (same layout as before) or needed another
// (after a GIF save left it at 8 bits, or a change of the layers in between).
TEST_F(SaveTest, TheEngineImageHoldsEachSavesFlattenedPicture) {
    TwoLayerDoc f;
    const char* names[] = {"a.bmp", "b.bmp", "c.gif", "d.bmp", "e.tif", "f.jpg", "g.bmp"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        if (std::string(name) == "e.tif") f.rec(0).pBits[5] ^= 0x5A;  // the picture changes between saves
        ASSERT_TRUE(f.d().OnSaveDocument(U16(folder.File(name))));
        ASSERT_NE(f.d().m_pImage, nullptr);
        ASSERT_TRUE(f.d().m_pImage->HasImage());
        if (std::string(name) == "c.gif") {
            EXPECT_EQ(f.d().m_pImage->Bpp(), 8);
            continue;
        }
        ASSERT_EQ(f.d().m_pImage->Bpp(), 24);
        ASSERT_EQ(f.d().m_pImage->Width(), 10);
        ASSERT_EQ(f.d().m_pImage->Height(), 6);
        EXPECT_EQ(Bytes(f.d().m_pImage->pImageBits, 192), f.Expected());
    }
}

TEST_F(SaveTest, JpegIsCloseToTheFlattenedPicture) {
    TwoLayerDoc f;
    const std::string path = folder.File("flat.jpg");
    ASSERT_TRUE(f.d().OnSaveDocument(U16(path)));
    Plaxon back(path.c_str(), kFormatJpeg);
    ASSERT_TRUE(back.HasImage());
    ASSERT_EQ(back.Width(), 10);
    const std::vector<std::uint8_t> want = f.Expected();
    long total = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            const auto got = PixelOf(back, x, y);
            for (int c = 0; c < 3; ++c) total += std::abs(got[c] - want[y * 32 + 3 * x + c]);
        }
    EXPECT_LT(total / (60 * 3), 40);  // a small picture of sharp bands; only a rough match is expected
}

// A GIF is reduced to 256 colours for the file only: the document keeps its true-colour canvas.
TEST_F(SaveTest, GifInCapitalsIsQuantisedAndTheDocumentKeepsItsDepth) {
    TwoLayerDoc f;
    const std::string path = folder.File("FLAT.GIF");
    ASSERT_TRUE(f.d().OnSaveDocument(U16(path)));
    EXPECT_EQ(f.d().m_Layers.nBpp, 24);
    EXPECT_EQ(f.d().m_Layers.nPalColors, 0);
    EXPECT_EQ(f.d().m_Layers.pPalette, nullptr);
    Plaxon back(path.c_str(), kFormatGif);
    ASSERT_TRUE(back.HasImage());
    EXPECT_EQ(back.Bpp(), 8);
    // Few colours: the octree keeps each exactly.
    const std::vector<std::uint8_t> want = f.Expected();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            const std::uint8_t* w = want.data() + y * 32 + 3 * x;
            EXPECT_EQ(PixelOf(back, x, y), (std::array<int, 3>{w[0], w[1], w[2]})) << x << "," << y;
        }
}

// Every save type from every canvas the program can hold: a true-colour and an indexed canvas, and
// the pictures the engine reads at 32 bits a pixel (which open as true colour). A save that reports
// success leaves a file the program opens again, holding the picture, not a white one.
TEST_F(SaveTest, EverySavedFileOpensAgainWithThePicture) {
    struct Source {
        const char* name;
        std::function<bool(CDornDoc&)> make;
    };
    const Source sources[] = {
        {"24-bit, two layers",
         [](CDornDoc& d) { return d.CreateBlankImage(10, 6, 24, 0) && d.AddLayer(d.LastLayer()); }},
        {"8-bit, two layers",
         [](CDornDoc& d) {
             if (!d.CreateBlankImage(10, 6, 24, 0) || !d.AddLayer(d.LastLayer())) return false;
             d.OnConvertTo8Bit();
             return d.m_Layers.nBpp == 8;
         }},
        {"CMYK JPEG", [](CDornDoc& d) { return d.OnOpenDocument(U16(Fixture("jpeg/cmyk.jpg"))); }},
        {"progressive CMYK JPEG",
         [](CDornDoc& d) { return d.OnOpenDocument(U16(Fixture("jpeg/cmyk_progressive.jpg"))); }},
        {"32-bit BMP", [](CDornDoc& d) { return d.OnOpenDocument(U16(Fixture("bmp/pil_32bit.bmp"))); }},
    };
    for (const Source& src : sources) {
        for (const char* type : {"qlm", "sco", "bmp", "tif", "jpg", "gif"}) {
            SCOPED_TRACE(std::string(src.name) + " as " + type);
            FakeHost h;
            CDornDoc d(&h);
            ASSERT_TRUE(src.make(d));
            ASSERT_TRUE(d.m_Layers.nBpp == 24 || d.m_Layers.nBpp == 8);
            const bool indexed = d.m_Layers.nBpp == 8;
            // Some colour, so a white file shows.
            for (int slot : Chain(d)) {
                LayerRecord& r = d.m_Layers.rec[slot];
                for (int y = 0; y < std::min(r.nHeight, 3); ++y)
                    for (int x = 0; x < std::min(r.nWidth, 4); ++x) {
                        if (indexed) {
                            r.pBits[y * r.nRowSize + x] = static_cast<std::uint8_t>(40 + x);
                        } else {
                            std::uint8_t* p = r.pBits + y * r.nRowSize + 3 * x;
                            p[0] = 20, p[1] = static_cast<std::uint8_t>(60 * x), p[2] = 200;
                        }
                    }
            }
            const auto canvas = Plaxon().ComposeCanvas(d.m_Layers, d.m_nHeadLayer, -1, d.m_nHeadLayer);
            const std::string path = folder.File(std::string("saved.") + type);
            if (!d.OnSaveDocument(U16(path))) continue;  // refused: no file claimed
            FakeHost backHost;
            CDornDoc back(&backHost);
            ASSERT_TRUE(back.OnOpenDocument(U16(path)))
                << (backHost.messages.empty() ? "" : backHost.messages[0]);
            EXPECT_EQ(back.m_Layers.nBpp, 24);
            ASSERT_EQ(back.m_Layers.nWidth, d.m_Layers.nWidth);
            ASSERT_EQ(back.m_Layers.nHeight, d.m_Layers.nHeight);
            const auto again =
                Plaxon().ComposeCanvas(back.m_Layers, back.m_nHeadLayer, -1, back.m_nHeadLayer);
            ASSERT_EQ(again.size(), canvas.size());
            long total = 0;
            for (std::size_t i = 0; i < canvas.size(); ++i)
                for (int c = 0; c < 3; ++c)
                    total += std::abs(static_cast<int>((canvas[i] >> (8 * c)) & 0xFF) -
                                      static_cast<int>((again[i] >> (8 * c)) & 0xFF));
            // The layered formats keep no palette: an indexed canvas comes back with a grey ramp, so only
            // its opening is checked. Otherwise the layered types and BMP give the picture exactly, TIFF
            // (true colour goes JPEG-compressed) nearly, GIF within its 256 colours and JPEG roughly
            // (small pictures of sharp blocks).
            const std::string t = type;
            const bool layered = t == "qlm" || t == "sco";
            if (layered && indexed) continue;
            const double tolerance = t == "jpg" ? 40 : t == "gif" ? 12 : t == "tif" ? 2 : 0;
            EXPECT_LE(static_cast<double>(total) / static_cast<double>(3 * canvas.size()), tolerance);
        }
    }
}

// A canvas of 32 bits a pixel (which no open makes any more) is refused by every save rather than
// written as a file the program would refuse or as a white picture.
TEST_F(SaveTest, AThirtyTwoBitCanvasIsNotSaved) {
    for (const char* type : {"qlm", "bmp", "tif", "jpg", "gif"}) {
        SCOPED_TRACE(type);
        FakeHost h;
        CDornDoc d(&h);
        ASSERT_TRUE(d.CreateBlankImage(6, 4, 24, 0));
        CDornDoc::NewLayerParams p;
        p.bpp = 32;
        p.slot = 0;
        p.width = 6;
        p.height = 4;
        p.alphaFill = 255;
        ASSERT_TRUE(d.CreateLayer(p));
        ASSERT_EQ(d.m_Layers.nBpp, 32);
        const std::string path = folder.File(std::string("deep.") + type);
        EXPECT_FALSE(d.OnSaveDocument(U16(path)));
    }
    EXPECT_EQ(folder.EntryCount(), 0u);
}

TEST_F(SaveTest, ReadOnlyAndUnknownTypesAreRefused) {
    TwoLayerDoc f;
    for (const char* name : {"x.pcx", "x.psd", "x.png", "noextension"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(f.d().OnSaveDocument(U16(folder.File(name))));
        EXPECT_TRUE(f.d().IsModified());
    }
    EXPECT_EQ(folder.EntryCount(), 0u);
}

TEST_F(SaveTest, AFullDiskFailsARasterSaveAndKeepsTheOldFile) {
    TwoLayerDoc f;
    const std::string path = folder.File("old.bmp");
    WriteBytes(path, {9, 8, 7});
    SafeFileWriter::FailureHook() = [](std::uint64_t) { return false; };
    EXPECT_FALSE(f.d().OnSaveDocument(U16(path)));
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_TRUE(f.d().IsModified());
    EXPECT_EQ(f.d().m_bDocModified, 1);
    EXPECT_EQ(folder.EntryCount(), 1u);
}

TEST_F(SaveTest, FlattenLayersReplacesOnlyTheEngineImage) {
    TwoLayerDoc f;
    f.d().RenderCompositeInView(4016);
    ASSERT_NE(f.d().m_pComposite, nullptr);
    ASSERT_TRUE(f.d().FlattenLayers());
    EXPECT_EQ(f.d().m_pImage->Width(), 10);
    EXPECT_EQ(f.d().m_pImage->Bpp(), 24);
    EXPECT_EQ(Bytes(f.d().m_pImage->pImageBits, 192), f.Expected());
    EXPECT_EQ(Chain(f.d()).size(), 2u);
}

// ---- save as -------------------------------------------------------------------------------------------

using SaveAsTest = IoTest;

TEST_F(SaveAsTest, AnUntitledDocumentProposesANameFromItsTitle) {
    struct Case {
        std::u16string title;
        int format;
        std::u16string proposed;
    };
    for (const Case& c :
         {Case{u"사진#1", kFormatBmp, u"UntitledImage.bmp"}, Case{u"a%b", kFormatTiff, u"UntitledImage.tif"},
          Case{u"스캔 1", kFormatGif, u"스캔 1.gif"}, Case{u"photo", kFormatJpeg, u"photo"},
          Case{u"x;y", 5, u"UntitledImage.qlm"}}) {
        SCOPED_TRACE(c.format);
        asked.clear();
        TwoLayerDoc f;
        f.d().SetTitle(c.title);
        f.d().m_pImage->Info.nFormat = static_cast<std::uint8_t>(c.format);
        answer.clear();  // Cancel
        EXPECT_FALSE(f.d().DoSave(u"", true));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].name, c.proposed);
        EXPECT_EQ(asked[0].titleId, 61441);
        EXPECT_EQ(asked[0].flags, 0x804u);
        EXPECT_EQ(asked[0].preselectedType, c.format);
        EXPECT_TRUE(f.d().IsModified());
    }
    EXPECT_EQ(folder.EntryCount(), 0u);
}

TEST_F(SaveAsTest, TheChosenNameGetsTheTypesExtensionAndBecomesTheDocumentsPath) {
    struct Case {
        std::string chosen;
        int type;
        std::string saved;
    };
    for (const Case& c :
         {Case{"pic", 1, "pic.bmp"}, Case{"pic.tiff", 3, "pic.tiff"}, Case{"pic", 5, "pic.qlm"},
          Case{"my.pictures", 2, "my.pictures.gif"}, Case{"all", 8, "all.bmp"}}) {
        SCOPED_TRACE(c.chosen);
        pathsChanged.clear();
        TwoLayerDoc f;
        f.d().SetTitle(u"새 그림");
        answer = U16(folder.File(c.chosen));
        answerType = c.type;
        ASSERT_TRUE(f.d().DoSave(u"", true));
        const std::string saved = folder.File(c.saved);
        EXPECT_FALSE(ReadBytes(saved).empty());
        EXPECT_EQ(f.d().GetPathName(), U16(saved));
        EXPECT_EQ(f.d().GetTitle(), U16(c.saved));
        EXPECT_EQ(pathsChanged, std::vector<std::u16string>{U16(saved)});
        EXPECT_FALSE(f.d().IsModified());
    }
}

TEST_F(SaveAsTest, SavingACopyKeepsThePathAndTheModifiedFlag) {
    TwoLayerDoc f;
    const std::string original = folder.File("orig.qlm");
    ASSERT_TRUE(f.d().DoSave(U16(original), true));  // a savable format with a path: no dialog
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.d().GetPathName(), U16(original));
    f.d().SetModifiedFlag(true);
    f.d().m_bDocModified = 1;

    answer = U16(folder.File("copy.bmp"));
    answerType = 1;
    ASSERT_TRUE(f.d().DoSave(u"", false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].titleId, 61444);
    EXPECT_EQ(asked[0].name, U16(original));
    EXPECT_EQ(f.d().GetPathName(), U16(original));
    EXPECT_TRUE(f.d().IsModified());
    EXPECT_EQ(f.d().m_bDocModified, 1);
}

// A read-only format asks for a new name, and a save that fails never deletes the file it was aimed at.
TEST_F(SaveAsTest, AFailedSaveAsLeavesAnExistingFileAlone) {
    FakeHost h;
    CDornDoc doc(&h);
    ASSERT_TRUE(doc.OnOpenDocument(U16(Fixture("pcx/im_24bit.pcx"))));
    const std::string existing = folder.File("existing.pcx");
    const std::vector<std::uint8_t> bytes = ReadBytes(Fixture("pcx/im_24bit.pcx"));
    WriteBytes(existing, bytes);
    answer = U16(existing);
    answerType = 4;
    EXPECT_FALSE(doc.DoSave(doc.GetPathName(), true));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].name, U16(Fixture("pcx/im_24bit.pcx")));
    EXPECT_EQ(ReadBytes(existing), bytes);

    const std::string other = folder.File("other.bmp");
    WriteBytes(other, {1, 2});
    SafeFileWriter::FailureHook() = [](std::uint64_t) { return false; };
    answer = U16(other);
    answerType = 1;
    EXPECT_FALSE(doc.DoSave(u"", true));
    EXPECT_EQ(ReadBytes(other), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(doc.GetPathName(), U16(Fixture("pcx/im_24bit.pcx")));
}

}  // namespace
