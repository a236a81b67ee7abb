// A one-layer true-colour picture saved as BMP, JPEG or TIFF has its rows composed while the encoder writes
// them: the files and the engine image must be byte for byte what composing the whole picture first and
// then encoding it gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/file_types.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_test_util.h"

namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Scene {
    const char* name;
    int width, height;
    int alpha;                  // 0: opaque; 1: some clear and half-clear pixels; 2: clear everywhere
    std::uint8_t transparency;  // the layer's own transparency setting
};

// Fills the base layer with a pattern that differs from row to row and column to column.
void Paint(LayerRecord& r, const Scene& s) {
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
            p[1] = static_cast<std::uint8_t>(x * 13 ^ y * 5);
            p[2] = static_cast<std::uint8_t>(255 - x - 2 * y);
            std::uint8_t t = 255;
            if (s.alpha == 1) t = (x + y) % 5 == 0 ? 0 : (x * y) % 7 == 0 ? 128 : 255;
            if (s.alpha == 2) t = 0;
            r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x] = t;
        }
    r.nTransparency = s.transparency;
}

// The picture as the save composes it when it does not overlap the encoder: the whole canvas composed,
// converted to 24-bit rows, then encoded from an image holding them.
std::vector<std::uint8_t> ComposedFirst(CDornDoc& doc, int type, const std::string& path,
                                        std::vector<std::uint8_t>& rows) {
    const auto canvas = Plaxon().ComposeCanvas(doc.m_Layers, doc.m_nHeadLayer, -1, doc.m_nHeadLayer);
    rows.assign(static_cast<std::size_t>(Plaxon::CanvasDataSize(doc.m_Layers)), 0xFF);
    Plaxon::ConvertCompositeRows(doc.m_Layers, 24, rows.data(), canvas.data());
    Plaxon image(doc.m_Layers.nWidth, doc.m_Layers.nHeight, 24, type);
    EXPECT_EQ(image.DibHeader.biSizeImage, rows.size());
    std::copy(rows.begin(), rows.end(), image.pImageBits);
    EXPECT_TRUE(image.SaveFile(path.c_str(), type));
    return FileBytes(path);
}

TEST(SaveRows, OneLayerPicturesSaveAsComposingThemFirstWould) {
    const Scene scenes[] = {
        {"1x1", 1, 1, 0, 0},
        {"7x5", 7, 5, 0, 0},
        {"15x17 partly clear", 15, 17, 1, 0},
        {"33x16", 33, 16, 0, 0},
        {"130x129 several runs", 130, 129, 0, 0},
        {"301x260 partly clear", 301, 260, 1, 0},
        {"64x385 clear", 64, 385, 2, 0},
        {"97x300 half transparent layer", 97, 300, 0, 128},
        {"2x1000 thin", 2, 1000, 1, 0},
    };
    ScratchFolder folder;
    for (const Scene& s : scenes) {
        for (const char* extension : {".bmp", ".jpg", ".tif"}) {
            SCOPED_TRACE(std::string(s.name) + extension);
            DocFixture f(s.width, s.height, 1);
            Paint(f.rec(0), s);
            const std::string saved = folder.File(std::string("saved") + extension);
            const std::string reference = folder.File(std::string("reference") + extension);
            const int type = CDornDoc::FileTypeFromExtension(GetFileExtension(U16(saved)));
            ASSERT_TRUE(f.d().OnSaveDocument(U16(saved)));
            std::vector<std::uint8_t> rows;
            const std::vector<std::uint8_t> want = ComposedFirst(f.d(), type, reference, rows);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(FileBytes(saved), want);
            ASSERT_NE(f.d().m_pImage, nullptr);
            ASSERT_TRUE(f.d().m_pImage->HasImage());
            EXPECT_EQ(Bytes(f.d().m_pImage->pImageBits, static_cast<std::int64_t>(rows.size())), rows);
            // A second save over the first (the engine image's block taken over) writes the same bytes.
            ASSERT_TRUE(f.d().OnSaveDocument(U16(saved)));
            EXPECT_EQ(FileBytes(saved), want);
        }
    }
}

}  // namespace
