// The history finds the layers a step changed from their write marks: every family of writers marks the
// layer it writes, so a push after a write to a layer other than the step's own keeps that layer, and undo
// and redo give back every byte of every layer.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "engine/plaxon.h"
#include "tests/document/doc_fixture.h"

namespace {

constexpr int kOwn = 0;    // the layer each step names
constexpr int kOther = 2;  // the layer the writer changes

struct LayerBytes {
    std::vector<std::uint8_t> bits, trans, shadow;
    bool operator==(const LayerBytes&) const = default;
};

std::vector<LayerBytes> AllLayers(CDornDoc& d) {
    std::vector<LayerBytes> out;
    for (int s : Chain(d)) {
        const LayerRecord& r = d.m_Layers.rec[s];
        out.push_back(
            {Bytes(r.pBits, r.nBitsSize), Bytes(r.pTrans, r.nPlaneSize), Bytes(r.pShadow, r.nPlaneSize)});
    }
    return out;
}

// Every pixel of the slot's work image set to a pattern the layer does not hold.
void PaintWorkImage(CDornDoc& d, int slot) {
    ASSERT_TRUE(d.LoadLayerToWorkImage(slot));
    const LayerTable& t = d.m_Layers;
    for (std::int32_t i = 0; i < t.nWorkSize; ++i) t.pWorkBits[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::int32_t i = 0; i < d.m_nWorkPlaneSize; ++i)
        t.pWorkTrans[i] = static_cast<std::uint8_t>(i * 5 + 1);
}

struct WriterCase {
    const char* name;
    int bpp;
    std::function<void(CDornDoc&, int)> write;
    // Gives the layer something for the writer to change; pushed as a step of its own.
    std::function<void(CDornDoc&, int)> prepare = nullptr;
};

const WriterCase kWriters[] = {
    {"store from the work image", 24,
     [](CDornDoc& d, int s) {
         PaintWorkImage(d, s);
         ASSERT_TRUE(d.StoreWorkImageToLayer(s, false));
     }},
    {"a snapshot restored", 24, [](CDornDoc& d, int s) { d.RestorePreviewSnapshot(false, s); },
     [](CDornDoc& d, int s) {
         // The preview snapshot keeps the blank layer; the layer then gets a pattern, which is committed.
         d.StorePreviewSnapshot(s);
         PaintWorkImage(d, s);
         ASSERT_TRUE(d.StoreWorkImageToLayer(s, false));
     }},
    {"store the work image, indexed canvas", 8,
     [](CDornDoc& d, int s) {
         PaintWorkImage(d, s);
         ASSERT_TRUE(d.StoreWorkImageToLayer(s, false));
     }},
    {"one pixel", 24, [](CDornDoc& d, int s) { Plaxon::PaintLayerPixel(2, 3, 0x00123456u, d.m_Layers, s); }},
    {"one transparency byte", 24, [](CDornDoc& d, int s) { Plaxon::SetLayerTrans(d.m_Layers, s, 4, 1, 77); }},
    {"one shadow byte", 24, [](CDornDoc& d, int s) { Plaxon::SetEffectPlane(d.m_Layers, s, 0, 0, 9); }},
    {"a shadow block", 24, [](CDornDoc& d, int s) { Plaxon::SetEffectBlock(1, 1, 200, 3, d.m_Layers, s); }},
    {"the shadow cleared", 24, [](CDornDoc& d, int s) { Plaxon::ClearLayerEffect(d.m_Layers, s); },
     [](CDornDoc& d, int s) { Plaxon::SetEffectBlock(0, 0, 90, 2, d.m_Layers, s); }},
    {"rows of a picture", 24,
     [](CDornDoc& d, int s) {
         const LayerTable& t = d.m_Layers;
         std::vector<std::uint8_t> rows(static_cast<std::size_t>(DibRowBytes(t.nBpp, t.nWidth)) * t.nHeight);
         for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 13);
         ASSERT_TRUE(Plaxon::LoadRowsIntoLayer(d.m_Layers, s, nullptr, rows.data(), 128));
     }},
    {"bucket fill", 24,
     [](CDornDoc& d, int s) {
         ASSERT_TRUE(d.LoadLayerToWorkImage(s));
         d.m_pImage->FloodFillLayer(1, 1, 0x00203040u, d.m_Layers, s, 10, 0);
     }},
    {"content resized", 24, [](CDornDoc& d, int s) { ASSERT_TRUE(d.ResizeLayerContent(s, 5, 3, 1, 1)); },
     [](CDornDoc& d, int s) {
         PaintWorkImage(d, s);
         ASSERT_TRUE(d.StoreWorkImageToLayer(s, false));
     }},
    {"error diffusion", 24,
     [](CDornDoc& d, int s) {
         ASSERT_TRUE(d.LoadLayerToWorkImage(s));
         d.m_pImage->ThresholdErrorDiffusion(d.m_Layers, s, 128);
     },
     [](CDornDoc& d, int s) {
         PaintWorkImage(d, s);
         ASSERT_TRUE(d.StoreWorkImageToLayer(s, false));
     }},
};

class HistoryWriteMarks : public ::testing::TestWithParam<WriterCase> {};

// Each writer runs on a layer that is not the step's own; the push names the own layer only.
TEST_P(HistoryWriteMarks, UndoAndRedoGiveBackEveryByte) {
    const WriterCase& c = GetParam();
    DocFixture f(7, 5, 3, c.bpp);
    CDornDoc& d = f.d();
    d.m_nCurLayer = kOwn;
    ASSERT_TRUE(d.IsLayerInChain(kOther));
    // The layers added after the opening become part of the history.
    d.PushUndo("시작", kUndoWholePicture, kOwn);
    if (c.prepare) {
        c.prepare(d, kOther);
        if (HasFatalFailure()) return;
        d.PushUndo("준비", kUndoPixels, kOther);
    }
    const std::vector<LayerBytes> before = AllLayers(d);
    c.write(d, kOther);
    if (HasFatalFailure()) return;
    const std::vector<LayerBytes> after = AllLayers(d);
    ASSERT_FALSE(after == before) << "the writer changed nothing";
    d.PushUndo("단계", kUndoPixels, kOwn);
    const int pos = d.m_nUndoPos;
    EXPECT_EQ(d.m_Undo[pos].FileLevel[kOther], pos) << "the changed layer has no file of its own";
    EXPECT_EQ(d.m_Undo[pos].FileLevel[1], d.m_Undo[pos - 1].FileLevel[1]) << "an untouched layer was written";
    d.OnEditUndo();
    ASSERT_EQ(d.m_nUndoPos, pos - 1);
    EXPECT_TRUE(AllLayers(d) == before);
    d.OnEditRedo();
    ASSERT_EQ(d.m_nUndoPos, pos);
    EXPECT_TRUE(AllLayers(d) == after);
    // A step after the redo still finds the layer unchanged, and undo gives the first state again.
    d.PushUndo("다음", kUndoPixels, kOwn);
    EXPECT_EQ(d.m_Undo[pos + 1].FileLevel[kOther], pos);
    d.OnEditUndo();
    d.OnEditUndo();
    EXPECT_TRUE(AllLayers(d) == before);
}

INSTANTIATE_TEST_SUITE_P(Writers, HistoryWriteMarks, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<WriterCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// A new buffer carries the mark, a commit clears it and a writer sets it again.
TEST(LayerWriteMarks, NewBuffersAreMarkedAndCommitsClearTheMark) {
    DocFixture f(5, 4, 2);
    CDornDoc& d = f.d();
    const LayerRecord& r = d.m_Layers.rec[1];
    EXPECT_TRUE(LayerBufferWritten(r.pBits));  // new
    d.PushUndo("시작", kUndoWholePicture, 0);
    EXPECT_FALSE(LayerBufferWritten(r.pBits));  // committed
    EXPECT_FALSE(LayerBufferWritten(r.pTrans));
    Plaxon::SetLayerTrans(d.m_Layers, 1, 0, 0, 3);
    EXPECT_FALSE(LayerBufferWritten(r.pBits));  // only the buffer written is marked
    EXPECT_TRUE(LayerBufferWritten(r.pTrans));
    d.PushUndo("단계", kUndoPixels, 0);
    EXPECT_FALSE(LayerBufferWritten(r.pTrans));
    std::uint8_t* fresh = AllocLayerBuffer(33);
    EXPECT_TRUE(LayerBufferWritten(fresh));
    ClearLayerBufferWritten(fresh);
    EXPECT_FALSE(LayerBufferWritten(fresh));
    FreeLayerBuffer(fresh);
    std::uint8_t* zeroed = AllocLayerBufferFilled(3u << 20, 0);
    EXPECT_TRUE(LayerBufferWritten(zeroed));
    FreeLayerBuffer(zeroed);
}

#ifndef NDEBUG
// A change that no writer marked is caught by the checked build's comparison of every unmarked layer.
TEST(LayerWriteMarksDeathTest, AnUnmarkedChangeStopsTheCheckedBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DocFixture f(5, 4, 3);
            CDornDoc& d = f.d();
            d.PushUndo("시작", kUndoWholePicture, 0);
            d.m_Layers.rec[2].pBits[3] ^= 0xFF;
            d.PushUndo("단계", kUndoPixels, 0);
        },
        "changed without a write mark");
}
#endif

}  // namespace
