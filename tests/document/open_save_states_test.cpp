// The document's state after opening a picture and saving it, as every later step reads it: the base
// layer's pixels, alpha and shadow, snapshot A, the selection mask and the engine picture; then a colour
// command with undo and redo, direct writes to the alpha plane and the mask, and saves one after another.
// Sizes below and above the one from which one-value planes share their pages, odd widths, JPEG pictures
// read in bands over cores, and a BMP picture whose rows are read over cores.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/file_types.h"
#include "engine/jpeg_bands.h"
#include "engine/plaxon_stream.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_test_util.h"

namespace {

bool AllBytesAre(const std::uint8_t* p, std::int64_t n, std::uint8_t v) {
    for (std::int64_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

// A random true-colour picture written by the engine, and the engine's own decoding of that file.
struct PictureFile {
    std::string path;
    Plaxon decoded;
    PictureFile(const ScratchFolder& folder, int width, int height, const char* extension, unsigned seed)
        : path(folder.File(std::string("in.") + extension)) {
        Plaxon made(width, height, 24, 0);
        std::mt19937 rng(seed);
        for (std::uint32_t i = 0; i < made.DibHeader.biSizeImage; ++i)
            made.pImageBits[i] = static_cast<std::uint8_t>((i / 97 + (rng() & 15)) & 0xFF);
        const int type = FileTypeFromExtension(U16(extension));
        EXPECT_TRUE(made.SaveFile(path.c_str(), type));
        // Read by one decoder: the document's open reads large JPEG pictures in bands.
        ForceJpgBands(1);
        EXPECT_TRUE(decoded.LoadFile(path.c_str(), type));
        ForceJpgBands(0);
    }
    std::vector<std::uint8_t> Rows() const {
        return Bytes(decoded.pImageBits, decoded.DibHeader.biSizeImage);
    }
};

void ExpectOpenedState(CDornDoc& d, const std::vector<std::uint8_t>& rows, const char* what) {
    const LayerRecord& r = d.m_Layers.rec[0];
    ASSERT_EQ(d.m_nHeadLayer, 0) << what;
    EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), rows) << what;
    EXPECT_TRUE(AllBytesAre(r.pTrans, r.nPlaneSize, 255)) << what;
    EXPECT_TRUE(AllBytesAre(r.pShadow, r.nPlaneSize, 0)) << what;
    const LayerRecord& a = d.m_SnapA.rec[0];
    ASSERT_EQ(a.nBitsSize, r.nBitsSize) << what;
    ASSERT_EQ(a.nPlaneSize, r.nPlaneSize) << what;
    EXPECT_EQ(Bytes(a.pBits, a.nBitsSize), rows) << what;
    EXPECT_TRUE(AllBytesAre(a.pTrans, a.nPlaneSize, 255)) << what;
    EXPECT_TRUE(AllBytesAre(a.pShadow, a.nPlaneSize, 0)) << what;
}

struct OpenCase {
    int width, height;
    const char* extension;
};

class OpenSaveStates : public ::testing::TestWithParam<OpenCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(OpenSaveStates, OpenCommandUndoRedoAndSavesKeepEveryState) {
    const OpenCase c = GetParam();
    const PictureFile in(folder, c.width, c.height, c.extension, static_cast<unsigned>(c.width));
    const std::vector<std::uint8_t> rows = in.Rows();
    DocFixture other;  // a second document opened from the same file shares no page with the first
    ASSERT_TRUE(other.d().OnOpenDocument(U16(in.path)));
    DocFixture f;
    CDornDoc& d = f.d();
    ASSERT_TRUE(d.OnOpenDocument(U16(in.path)));
    // The JPEG pictures here are large enough to be read in bands wherever there is more than one core.
    if (std::string(c.extension) == "jpg" && std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(LastJpgBands(), 1);
    }
    ASSERT_EQ(d.m_Layers.nWidth, c.width);
    ASSERT_EQ(d.m_Layers.nHeight, c.height);
    ExpectOpenedState(d, rows, "opened");
    ASSERT_NE(d.m_pImage, nullptr);
    EXPECT_EQ(Bytes(d.m_pImage->pImageBits, d.m_pImage->DibHeader.biSizeImage), rows);
    const LayerTable& t = d.m_Layers;
    const std::int64_t cells = static_cast<std::int64_t>(c.width) * c.height;
    ASSERT_EQ(static_cast<std::int64_t>(t.nSelW) * t.nSelH, cells);
    EXPECT_TRUE(AllBytesAre(t.pSelMask, cells, 1));

    // Writes into the layer's pixels stay in the layer: not in snapshot A, the engine picture or the
    // other document (they are put back afterwards).
    LayerRecord& r = d.m_Layers.rec[0];
    MarkLayerWritten(r);
    for (std::int64_t i = 0; i < r.nBitsSize; i += 4093) r.pBits[i] = static_cast<std::uint8_t>(~rows[i]);
    EXPECT_EQ(Bytes(d.m_SnapA.rec[0].pBits, d.m_SnapA.rec[0].nBitsSize), rows);
    EXPECT_EQ(Bytes(d.m_pImage->pImageBits, d.m_pImage->DibHeader.biSizeImage), rows);
    ExpectOpenedState(other.d(), rows, "the other document, the first's pixels written");
    for (std::int64_t i = 0; i < r.nBitsSize; i += 4093) r.pBits[i] = rows[i];

    // Writes into the alpha plane and the mask land where they are written, in this document only.
    MarkLayerWritten(r);
    for (std::int64_t i = 0; i < cells; i += 4099) r.pTrans[i] = static_cast<std::uint8_t>(i & 0x7F);
    r.pTrans[cells - 1] = 0;
    d.m_Layers.pSelMask[cells / 2] = 0;
    for (std::int64_t i = 0; i < cells; ++i) {
        const std::uint8_t want = i == cells - 1  ? 0
                                  : i % 4099 == 0 ? static_cast<std::uint8_t>(i & 0x7F)
                                                  : 255;
        ASSERT_EQ(r.pTrans[i], want) << i;
        ASSERT_EQ(d.m_Layers.pSelMask[i], i == cells / 2 ? 0 : 1) << i;
    }
    ExpectOpenedState(other.d(), rows, "the other document");
    EXPECT_TRUE(AllBytesAre(other.d().m_Layers.pSelMask, cells, 1));
    EXPECT_TRUE(AllBytesAre(d.m_SnapA.rec[0].pTrans, cells, 255));
    d.m_Layers.pSelMask[cells / 2] = 1;
    d.PushUndo("alpha", kUndoPixels, -1);
    const std::vector<std::uint8_t> written = Bytes(r.pTrans, r.nPlaneSize);
    EXPECT_EQ(Bytes(d.m_SnapA.rec[0].pTrans, cells), written);

    const int stepsBefore = d.m_nUndoPos;
    d.OnInvert();
    ASSERT_EQ(d.m_nUndoPos, stepsBefore + 1);
    const std::vector<std::uint8_t> inverted = Bytes(r.pBits, r.nBitsSize);
    EXPECT_NE(inverted, rows);
    d.OnEditUndo();
    EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), rows);
    EXPECT_EQ(Bytes(r.pTrans, r.nPlaneSize), written);
    d.OnEditUndo();
    ExpectOpenedState(d, rows, "undone to the opening");
    d.OnEditRedo();
    d.OnEditRedo();
    EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), inverted);
    EXPECT_EQ(Bytes(r.pTrans, r.nPlaneSize), written);

    // Each save writes the picture the layers compose to, as the engine encodes it; a second save the
    // same file again; the engine picture is that picture.
    for (const char* extension : {"bmp", "jpg", "tif"}) {
        const std::vector<std::uint32_t> canvas =
            Plaxon().ComposeCanvas(t, d.m_nHeadLayer, -1, d.m_nHeadLayer);
        std::vector<std::uint8_t> flat(static_cast<std::size_t>(DibRowBytes(24, c.width) * c.height), 0xFF);
        Plaxon::ConvertCompositeRows(t, 24, flat.data(), canvas.data());
        const std::string out = folder.File(std::string("out.") + extension);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.OnSaveDocument(U16(out))) << d.SaveFailure();
            EXPECT_EQ(Bytes(d.m_pImage->pImageBits, d.m_pImage->DibHeader.biSizeImage), flat) << extension;
            PlaxonStream memory(PlaxonStream::kMemory);
            ASSERT_TRUE(d.m_pImage->Encode(memory, FileTypeFromExtension(U16(extension))));
            EXPECT_EQ(ReadBytes(out), Bytes(memory.Data(), memory.nSize)) << extension << " " << round;
        }
    }
    // Saving changed nothing of the layers or the history.
    EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), inverted);
    d.OnEditUndo();
    d.OnEditUndo();
    ExpectOpenedState(d, rows, "undone after the saves");
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpenSaveStates,
                         ::testing::Values(OpenCase{37, 23, "bmp"}, OpenCase{1031, 1029, "bmp"},
                                           OpenCase{1031, 1029, "jpg"}, OpenCase{1, 1, "bmp"},
                                           OpenCase{2048, 1025, "bmp"}, OpenCase{2003, 1500, "jpg"},
                                           OpenCase{2400, 2400, "bmp"}));

}  // namespace
