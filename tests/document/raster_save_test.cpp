// Flattened raster saves against the plain route they replace: the whole canvas composed into one 32-bit
// picture (ComposeCanvas), converted with ConvertCompositeRows (after quantising, for GIF), on small
// random documents of several layers, blend modes, opacities and hidden layers, at odd sizes, on
// true-colour and indexed canvases.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/file_types.h"
#include "engine/color_quantizer.h"
#include "engine/plaxon_stream.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_test_util.h"

namespace {

struct RandomDoc : DocFixture {
    RandomDoc(int width, int height, int layers, int bpp, unsigned seed) : DocFixture(width, height, layers) {
        if (bpp == 8) doc->OnConvertTo8Bit();
        std::mt19937 rng(seed);
        auto byte = [&rng]() { return static_cast<std::uint8_t>(rng() & 0xFF); };
        LayerTable& t = doc->m_Layers;
        EXPECT_EQ(t.nBpp, bpp);
        const int indices = t.nPalColors > 0 ? t.nPalColors : 256;
        if (t.nPalColors > 0 && t.pPalette) {
            // A random palette with repeated entries, so that ties between entries are met.
            for (int i = 0; i < t.nPalColors; ++i) {
                RGBQUAD& e = t.pPalette[i];
                if (i >= 4 && rng() % 5 == 0) {
                    e = t.pPalette[rng() % i];
                } else {
                    e.rgbRed = byte();
                    e.rgbGreen = byte();
                    e.rgbBlue = byte();
                }
            }
        }
        const std::vector<int> chain = Chain(*doc);
        for (std::size_t k = 0; k < chain.size(); ++k) {
            LayerRecord& r = rec(chain[k]);
            for (std::int64_t i = 0; i < r.nBitsSize; ++i)
                r.pBits[i] = static_cast<std::uint8_t>(t.nBpp == 8 ? byte() % indices : byte());
            for (std::int64_t i = 0; i < r.nPlaneSize; ++i) {
                const unsigned pick = rng() % 4;
                r.pTrans[i] = pick == 0 ? 0 : pick == 1 ? 255 : byte();
            }
            if (k > 0) {
                r.nBlend = static_cast<std::uint8_t>(rng() % 10);
                r.nTransparency = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng() % 100);
                r.bVisible = rng() % 5 != 0;
            }
        }
    }

    // The composed canvas the plain way.
    std::vector<std::uint32_t> Canvas() {
        return Plaxon().ComposeCanvas(doc->m_Layers, doc->m_nHeadLayer, -1, doc->m_nHeadLayer);
    }
};

struct SaveCase {
    int width, height, layers, bpp;
    const char* extension;
};

class RasterSave : public ::testing::TestWithParam<SaveCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(RasterSave, TheFlattenedPictureIsTheComposedCanvasConverted) {
    const SaveCase c = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        RandomDoc f(c.width, c.height, c.layers, c.bpp, seed * 31 + static_cast<unsigned>(c.width));
        const LayerTable& t = f.d().m_Layers;
        const std::vector<std::uint32_t> canvas = f.Canvas();
        ASSERT_FALSE(canvas.empty());
        const bool gif = std::string(c.extension) == "gif";

        // The format the file is written in: the canvas's own, or 256 quantised colours for GIF.
        LayerTable format;
        format.nWidth = t.nWidth;
        format.nHeight = t.nHeight;
        format.nBpp = t.nBpp;
        format.nPalColors = t.nPalColors;
        format.pPalette = t.pPalette;
        std::vector<RGBQUAD> palette;
        if (gif) {
            std::vector<std::uint8_t> rows(static_cast<std::size_t>(Plaxon::CanvasDataSize(t)), 0xFF);
            Plaxon::ConvertCompositeRows(t, t.nBpp, rows.data(), canvas.data());
            CColorQuantizer quantizer(256, 8);
            ASSERT_TRUE(quantizer.ProcessCanvasBits(t, rows.data(), rows.size()));
            palette.assign(256, RGBQUAD{});
            quantizer.GetColorTable(palette.data(), 256);
            format.nBpp = 8;
            format.nPalColors = 256;
            format.pPalette = palette.data();
        }
        std::vector<std::uint8_t> expected(
            static_cast<std::size_t>(DibRowBytes(format.nBpp, format.nWidth) * format.nHeight), 0xFF);
        Plaxon::ConvertCompositeRows(format, format.nBpp, expected.data(), canvas.data());

        const std::string path = folder.File("doc." + std::string(c.extension));
        ASSERT_TRUE(f.d().OnSaveDocument(U16(path))) << f.d().SaveFailure();
        const Plaxon& image = *f.d().m_pImage;
        ASSERT_EQ(image.Width(), c.width);
        ASSERT_EQ(image.Height(), c.height);
        ASSERT_EQ(image.Bpp(), format.nBpp);
        ASSERT_EQ(Bytes(image.pImageBits, image.DibHeader.biSizeImage), expected) << "seed " << seed;
        if (format.nPalColors > 0) {
            for (int i = 0; i < format.nPalColors; ++i) {
                const QuadColor q = image.GetPaletteColor(i);
                ASSERT_EQ(QuadRed(q), format.pPalette[i].rgbRed) << i;
                ASSERT_EQ(QuadGreen(q), format.pPalette[i].rgbGreen) << i;
                ASSERT_EQ(QuadBlue(q), format.pPalette[i].rgbBlue) << i;
            }
        }
        format.pPalette = nullptr;
        // The file holds what the engine writes of that picture.
        PlaxonStream memory(PlaxonStream::kMemory);
        ASSERT_TRUE(f.d().m_pImage->Encode(memory, FileTypeFromExtension(U16(c.extension))));
        EXPECT_EQ(ReadBytes(path), Bytes(memory.Data(), memory.nSize));
    }
}

// Bands are 16 rows and GIF colours are counted 256 rows at a time: heights below, at and across those
// edges; widths with and without row padding.
INSTANTIATE_TEST_SUITE_P(Sizes, RasterSave,
                         ::testing::Values(SaveCase{1, 1, 1, 24, "bmp"}, SaveCase{7, 5, 3, 24, "bmp"},
                                           SaveCase{33, 16, 4, 24, "bmp"}, SaveCase{29, 47, 5, 24, "bmp"},
                                           SaveCase{301, 19, 2, 24, "bmp"}, SaveCase{29, 47, 3, 24, "tif"},
                                           SaveCase{13, 37, 3, 24, "jpg"}, SaveCase{29, 47, 4, 24, "gif"},
                                           SaveCase{130, 70, 2, 24, "gif"}, SaveCase{31, 17, 3, 8, "bmp"},
                                           SaveCase{23, 40, 2, 8, "gif"}, SaveCase{9, 530, 2, 24, "gif"},
                                           SaveCase{7, 260, 2, 8, "gif"}, SaveCase{17, 18, 2, 8, "tif"}));

// A document whose head layer is the only one shown is flattened from that layer's rows alone: the same
// bytes as the composed canvas converted, for every opacity of the layer, alpha all opaque, all clear or
// mixed, with hidden layers above it, and where the route does not apply (a second layer shown, the head
// moved off the canvas's corner, a text layer, an indexed canvas); each saved file as the engine writes
// that picture.
TEST(RasterSaveOneLayer, TheFlattenedPictureIsTheComposedCanvasConverted) {
    enum Alpha { kOpaque, kClear, kMixed, kOneHole };
    struct Case {
        int width, height, layers, bpp;
        int transparency;
        Alpha alpha;
        int hidden;  // 1: layers above the head are hidden, 0: shown
        int shift;   // the head layer moved by this many pixels
        bool text;
    };
    const Case cases[] = {
        {1, 1, 1, 24, 0, kOpaque, 1, 0, false},    {7, 5, 1, 24, 0, kOpaque, 1, 0, false},
        {7, 5, 1, 24, 0, kMixed, 1, 0, false},     {29, 47, 1, 24, 0, kOneHole, 1, 0, false},
        {29, 47, 1, 24, 37, kOpaque, 1, 0, false}, {29, 47, 1, 24, 99, kMixed, 1, 0, false},
        {33, 16, 1, 24, 0, kClear, 1, 0, false},   {301, 19, 3, 24, 0, kOpaque, 1, 0, false},
        {301, 19, 3, 24, 12, kMixed, 1, 0, false}, {301, 19, 2, 24, 0, kOpaque, 0, 0, false},
        {31, 17, 1, 24, 0, kOpaque, 1, 2, false},  {31, 17, 1, 24, 0, kMixed, 1, 0, true},
        {31, 17, 1, 8, 0, kOpaque, 1, 0, false},   {256, 300, 1, 24, 0, kMixed, 1, 0, false},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        for (const char* extension : {"bmp", "jpg", "tif"}) {
            if (c.bpp == 8 && std::string(extension) == "jpg") continue;  // no indexed JPEG
            RandomDoc f(c.width, c.height, c.layers, c.bpp, static_cast<unsigned>(c.width * 7 + c.layers));
            LayerTable& t = f.d().m_Layers;
            const int head = f.d().m_nHeadLayer;
            LayerRecord& r = f.rec(head);
            r.nTransparency = static_cast<std::uint8_t>(c.transparency);
            std::mt19937 rng(static_cast<unsigned>(c.height));
            for (std::int64_t i = 0; i < r.nPlaneSize; ++i) {
                const std::uint8_t mixed = static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng() & 0xFF);
                r.pTrans[i] = c.alpha == kOpaque  ? 255
                              : c.alpha == kClear ? 0
                              : c.alpha == kMixed ? mixed
                                                  : 255;
            }
            if (c.alpha == kOneHole) r.pTrans[r.nPlaneSize / 2] = 0;
            for (int s : Chain(f.d()))
                if (s != head) f.rec(s).bVisible = c.hidden ? 0 : 1;
            r.x += c.shift;
            r.y -= c.shift;
            if (c.text) {
                r.nKind = kLayerText;
                r.clrText = RGB(10, 200, 77);
            }
            const std::vector<std::uint32_t> canvas = f.Canvas();
            ASSERT_FALSE(canvas.empty());
            std::vector<std::uint8_t> expected(
                static_cast<std::size_t>(DibRowBytes(t.nBpp, t.nWidth) * t.nHeight), 0xFF);
            Plaxon::ConvertCompositeRows(t, t.nBpp, expected.data(), canvas.data());
            const std::string path = folder.File(std::string("one.") + extension);
            ASSERT_TRUE(f.d().OnSaveDocument(U16(path))) << f.d().SaveFailure();
            const Plaxon& image = *f.d().m_pImage;
            ASSERT_EQ(Bytes(image.pImageBits, image.DibHeader.biSizeImage), expected)
                << c.width << "x" << c.height << " " << extension << " transparency " << c.transparency
                << " alpha " << c.alpha;
            PlaxonStream memory(PlaxonStream::kMemory);
            ASSERT_TRUE(f.d().m_pImage->Encode(memory, FileTypeFromExtension(U16(extension))));
            EXPECT_EQ(ReadBytes(path), Bytes(memory.Data(), memory.nSize));
            // A second save writes the same file again.
            ASSERT_TRUE(f.d().OnSaveDocument(U16(path))) << f.d().SaveFailure();
            EXPECT_EQ(ReadBytes(path), Bytes(memory.Data(), memory.nSize));
            if (c.text) r.nKind = kLayerImage;  // its buffers are a picture's: released as one
        }
    }
}

}  // namespace
