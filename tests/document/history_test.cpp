// The history: pushes, the limit of 20 records, undo and redo, the temporary files and their failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/temp_folder.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_test_util.h"

namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The CRC-32 a history file ends with (4 bytes, little-endian).
uLong TrailerOf(const std::vector<std::uint8_t>& file) {
    const std::size_t n = file.size();
    return file[n - 4] | (file[n - 3] << 8) | (file[n - 2] << 16) | (static_cast<uLong>(file[n - 1]) << 24);
}

// Sets every pixel byte of a layer to `v` and pushes `name`.
void PaintAll(CDornDoc& d, int layer, std::uint8_t v, const char* name) {
    LayerRecord& r = d.m_Layers.rec[layer];
    MarkLayerWritten(r);
    std::memset(r.pBits, v, static_cast<std::size_t>(r.nBitsSize));
    d.PushUndo(name, kUndoPixels, layer);
}

TEST(History, PushesNumberTheStepsAndRefreshThePanel) {
    DocFixture f(4, 3, 1);
    ASSERT_EQ(f.d().m_nUndoPos, 0);
    EXPECT_EQ(RecordName(f.d(), 0), "Opening....");
    PaintAll(f.d(), 0, 1, "붓");
    EXPECT_EQ(f.d().m_nUndoPos, 1);
    EXPECT_EQ(f.d().m_nUndoTop, 1);
    EXPECT_EQ(RecordName(f.d(), 1), "붓");
    EXPECT_EQ(f.d().m_Undo[1].nAction, kUndoPixels);
    EXPECT_EQ(f.host.Count("RefreshPanel"), 1);
    EXPECT_EQ(f.d().m_bDocModified, 1);
    EXPECT_EQ(f.d().m_bBusy, 0);
    // The shown name is cut to 99 characters.
    const std::string longName(150, 'n');
    f.d().PushUndo(longName, kUndoPixels, -1);
    EXPECT_EQ(RecordName(f.d(), 2), std::string(99, 'n'));
}

TEST(History, UndoAndRedoEnableRules) {
    DocFixture f(4, 3, 1);
    CommandUi ui;
    EXPECT_TRUE(f.d().OnUpdateCommand(kCmdEditUndo, ui));
    EXPECT_FALSE(ui.enabled);  // at the opened state
    EXPECT_TRUE(f.d().OnUpdateCommand(kCmdEditRedo, ui));
    EXPECT_FALSE(ui.enabled);
    PaintAll(f.d(), 0, 1, "a");
    f.d().OnUpdateCommand(kCmdEditUndo, ui);
    EXPECT_TRUE(ui.enabled);
    f.d().OnEditUndo();
    f.d().OnUpdateCommand(kCmdEditRedo, ui);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(f.host.Count("EnableUndoButton 1"), 1);
    EXPECT_EQ(f.host.Count("EnableRedoButton 1"), 1);

    // Undo at the opened state, or without history, does nothing.
    f.host.Clear();
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, 0);
    EXPECT_TRUE(f.host.calls.empty());
    FakeHost host;
    CDornDoc empty(&host);
    empty.OnEditUndo();
    empty.OnEditRedo();
    EXPECT_EQ(empty.m_nUndoPos, -1);
}

TEST(History, UndoRedoRestorePixelsAndRepaint) {
    DocFixture f(4, 3, 1);
    const std::vector<std::uint8_t> opened = Bytes(f.rec(0).pBits, f.rec(0).nBitsSize);
    PaintAll(f.d(), 0, 7, "a");
    PaintAll(f.d(), 0, 9, "b");
    f.host.Clear();
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, 1);
    EXPECT_EQ(f.rec(0).pBits[0], 7);
    EXPECT_EQ(f.host.Count("UpdateAllViews 1025"), 1);
    EXPECT_EQ(f.host.Count("InvalidateView erase=1"), 1);
    EXPECT_EQ(f.host.Count("HideLayerRows"), 1);
    EXPECT_EQ(f.host.Count("RefreshPanel"), 1);
    EXPECT_EQ(f.host.Count("ShowCurrentLayerNumber 0 0"), 1);
    EXPECT_EQ(f.d().m_bBusy, 0);
    f.d().OnEditUndo();
    EXPECT_EQ(Bytes(f.rec(0).pBits, f.rec(0).nBitsSize), opened);
    f.d().OnEditRedo();
    f.d().OnEditRedo();
    EXPECT_EQ(f.rec(0).pBits[5], 9);
    f.d().OnEditRedo();  // nothing beyond the top
    EXPECT_EQ(f.d().m_nUndoPos, 2);
    // Snapshot A follows: a preview cancelled after the redo goes back to the redone pixels.
    f.rec(0).pBits[5] = 1;
    f.d().RestoreCommittedSnapshot(false, 0);
    EXPECT_EQ(f.rec(0).pBits[5], 9);
}

TEST(History, APushAfterTwoUndosDropsTheRedos) {
    DocFixture f(4, 3, 1);
    for (std::uint8_t v = 1; v <= 4; ++v) PaintAll(f.d(), 0, v, "p");
    f.d().OnEditUndo();
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, 2);
    EXPECT_EQ(f.d().m_nUndoTop, 4);
    PaintAll(f.d(), 0, 50, "new");
    EXPECT_EQ(f.d().m_nUndoPos, 3);
    EXPECT_EQ(f.d().m_nUndoTop, 3);
    f.d().OnEditRedo();
    EXPECT_EQ(f.d().m_nUndoPos, 3);
    EXPECT_EQ(f.rec(0).pBits[0], 50);
    EXPECT_FALSE(FileExists(f.d().UndoTempName(4, 0)));
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(0).pBits[0], 2);
}

TEST(History, TheTwentyFirstPushFoldsTheOldestStepAway) {
    DocFixture f(4, 3, 2);  // slots 0 and 1; the opened state holds both
    f.d().PushUndo("Opening....", kUndoPixels, -1);
    // Step 1 paints slot 1, steps 2..20 paint slot 0 with the step number.
    PaintAll(f.d(), 1, 101, "s1");
    for (int step = 2; step <= 20; ++step)
        PaintAll(f.d(), 0, static_cast<std::uint8_t>(step), ("s" + std::to_string(step)).c_str());
    EXPECT_EQ(f.d().m_nUndoPos, 19);
    EXPECT_EQ(f.d().m_nUndoTop, 19);
    EXPECT_EQ(RecordName(f.d(), 0), "Opening....");
    EXPECT_EQ(RecordName(f.d(), 1), "s1");
    EXPECT_EQ(RecordName(f.d(), 2), "s3");  // s2 dropped out
    EXPECT_EQ(RecordName(f.d(), 19), "s20");
    // Level L now holds the pixels of step L + 1, on disk.
    for (int level = 2; level <= 19; ++level) {
        const std::vector<std::uint8_t> file = ReadFile(f.d().UndoTempName(level, 0));
        ASSERT_EQ(file.size(), static_cast<std::size_t>(36 + 12 + 12 + 12 + 4)) << level;
        EXPECT_EQ(file[0], level + 1) << level;
    }
    EXPECT_EQ(ReadFile(f.d().UndoTempName(1, 1)).at(0), 101);
    // Every listed state is still reachable, back to the opened one.
    for (int pos = 18; pos >= 2; --pos) {
        f.d().OnEditUndo();
        ASSERT_EQ(f.d().m_nUndoPos, pos);
        EXPECT_EQ(f.rec(0).pBits[0], pos + 1);
        EXPECT_EQ(f.rec(1).pBits[0], 101);
    }
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(0).pBits[0], 0xFF);
    EXPECT_EQ(f.rec(1).pBits[0], 101);
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(1).pBits[0], 0xFF);
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(History, TheFoldKeepsFilesOfTheDroppedStepThatLaterStatesNeed) {
    DocFixture f(4, 3, 2);
    f.d().PushUndo("Opening....", kUndoPixels, -1);
    PaintAll(f.d(), 0, 1, "s1");
    PaintAll(f.d(), 1, 77, "s2");  // the only step touching slot 1: it drops out at the limit
    for (int step = 3; step <= 20; ++step) PaintAll(f.d(), 0, static_cast<std::uint8_t>(step), "s");
    EXPECT_EQ(f.d().m_nUndoPos, 19);
    for (int k = 0; k < 17; ++k) f.d().OnEditUndo();
    ASSERT_EQ(f.d().m_nUndoPos, 2);  // the state of old step 3
    EXPECT_EQ(f.rec(0).pBits[0], 3);
    EXPECT_EQ(f.rec(1).pBits[0], 77);
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(1).pBits[0], 0xFF);
    EXPECT_EQ(f.rec(0).pBits[0], 1);
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(History, EveryChangedLayerIsKeptWhateverTheStepNames) {
    DocFixture f(4, 3, 2);
    PaintAll(f.d(), 0, 5, "a");
    // A command that changes both layers but records slot 1 only.
    MarkLayerWritten(f.rec(0));
    MarkLayerWritten(f.rec(1));
    std::memset(f.rec(0).pBits, 6, 36);
    std::memset(f.rec(1).pBits, 60, 36);
    f.d().PushUndo("both", kUndoPixels, 1);
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(0).pBits[0], 5);
    EXPECT_EQ(f.rec(1).pBits[0], 0xFF);
    f.d().OnEditRedo();
    EXPECT_EQ(f.rec(0).pBits[0], 6);
    EXPECT_EQ(f.rec(1).pBits[0], 60);
}

TEST(History, DeletingThenAnotherStepThenUndoKeepsALiveCurrentLayer) {
    DocFixture f(4, 3, 3);  // 0, 1, 2, current 2
    f.d().PushUndo("Opening....", kUndoPixels, -1);
    std::copy_n(u"배경 위", 5, f.rec(1).szName);
    f.rec(1).nBlend = 5;
    f.rec(1).bVisible = 0;
    f.d().SelectLayer(1);
    PaintAll(f.d(), 1, 33, "attributes");
    f.d().OnDeleteLayer();  // pushes "레이어삭제"; slot 1's buffers are freed
    EXPECT_EQ(f.rec(1).pBits, nullptr);
    PaintAll(f.d(), f.d().m_nCurLayer, 44, "after");
    f.d().OnEditUndo();
    ExpectChainInvariants(f.d());
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, 2}));
    f.d().OnEditUndo();  // back before the deletion: slot 1 between 0 and 2, as it was
    ExpectChainInvariants(f.d());
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.d().m_nCurLayer, 1);
    EXPECT_EQ(NameOf(f.rec(1)), u"배경 위");
    EXPECT_EQ(f.rec(1).nBlend, 5);
    EXPECT_EQ(f.rec(1).bVisible, 0);
    EXPECT_EQ(f.rec(1).pBits[0], 33);
    f.d().OnEditRedo();
    ExpectChainInvariants(f.d());
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, 2}));
    EXPECT_NE(f.d().m_nCurLayer, 1);
}

TEST(History, UndoingAnAdditionSucceedsAndRefreshes) {
    DocFixture f(4, 3, 1);
    f.d().OnAddLayer();
    ASSERT_EQ(Chain(f.d()), (std::vector<int>{0, 1}));
    f.host.Clear();
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, 0);
    EXPECT_EQ(Chain(f.d()), std::vector<int>{0});
    EXPECT_EQ(f.d().m_nCurLayer, 0);
    EXPECT_EQ(f.rec(1).bUsed, 0);
    EXPECT_EQ(f.host.Count("UpdateAllViews 1025"), 1);
    EXPECT_EQ(f.host.Count("RefreshPanel"), 1);
    ExpectChainInvariants(f.d());
    f.d().OnEditRedo();
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, 1}));
    EXPECT_EQ(NameOf(f.rec(1)), u"레이어 1");
}

TEST(History, UndoToTheOpenedStateLeavesNoOrphans) {
    DocFixture f(4, 3, 3);
    f.d().PushUndo("Opening....", kUndoPixels, -1);  // opened with slots 0, 1, 2
    ASSERT_TRUE(f.d().DeleteLayer(0, true));
    f.d().OnAddLayer();
    f.d().OnAddLayer();
    for (int k = 0; k < 3; ++k) f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, 0);
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, 1, 2}));
    int used = 0;
    for (const LayerRecord& r : f.d().m_Layers.rec) used += r.bUsed ? 1 : 0;
    EXPECT_EQ(used, 3);
    ExpectChainInvariants(f.d());
}

TEST(History, CanvasResizeUndoRestoresEveryLayerSizeAndText) {
    DocFixture f(4, 3, 2);
    // Slot 1 becomes a text layer.
    CDornDoc::NewLayerParams p;
    p.slot = 1;
    p.width = 4;
    p.height = 3;
    p.canvasWidth = 4;
    p.canvasHeight = 3;
    p.kind = kLayerText;
    ASSERT_TRUE(f.d().CreateLayer(p));
    f.rec(1).nTextBytes = 4;
    f.rec(1).pText = AllocLayerBufferFilled(8, 0);
    f.rec(1).pText[0] = 'A';
    f.rec(1).pText[2] = 'B';
    f.d().PushUndo("글자", kUndoTextAdded, 1);
    const std::vector<std::uint8_t> text = Bytes(f.rec(1).pText, 8);
    for (int s : {0, 1}) {
        CDornDoc::NewLayerParams q;
        q.slot = s;
        q.width = 10;
        q.height = 7;
        q.canvasWidth = 10;
        q.canvasHeight = 7;
        q.kind = f.rec(s).nKind;
        ASSERT_TRUE(f.d().CreateLayer(q));
    }
    f.d().PushUndo("캔버스크기", kUndoCanvas, -1);
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_Layers.nWidth, 4);
    EXPECT_EQ(f.d().m_Layers.nHeight, 3);
    EXPECT_EQ(f.rec(0).nWidth, 4);
    EXPECT_EQ(f.rec(1).nHeight, 3);
    EXPECT_EQ(f.rec(1).nKind, kLayerText);
    EXPECT_EQ(Bytes(f.rec(1).pText, 8), text);
    f.d().OnEditRedo();
    EXPECT_EQ(f.d().m_Layers.nWidth, 10);
    EXPECT_EQ(f.rec(1).nWidth, 10);
    EXPECT_EQ(f.rec(1).pText, nullptr);
}

TEST(History, TwoDocumentsNeverShareATemporaryFile) {
    DocFixture a(4, 3, 1), b(4, 3, 1);
    EXPECT_NE(a.d().UndoTempName(0, 0), b.d().UndoTempName(0, 0));
    EXPECT_NE(a.d().LayerListName(0), b.d().LayerListName(0));
    PaintAll(a.d(), 0, 1, "a");
    PaintAll(b.d(), 0, 2, "b");
    EXPECT_EQ(ReadFile(a.d().UndoTempName(1, 0)).at(0), 1);
    EXPECT_EQ(ReadFile(b.d().UndoTempName(1, 0)).at(0), 2);
    // The files live in the instance's private folder, readable by the owner only.
    struct stat st {};
    ASSERT_EQ(stat(InstanceTempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(a.d().UndoTempName(1, 0).rfind(InstanceTempFolder() + "/UD_", 0), 0u);
}

// Closing a document removes its own layer files (whatever levels and slots have one) and its lists, and
// nothing else in the folder: another document's files, and names that only look like its own.
TEST(History, ClosingRemovesItsOwnFilesOnly) {
    DocFixture a(4, 3, 2), b(4, 3, 1);
    PaintAll(a.d(), 0, 1, "a1");
    PaintAll(a.d(), 1, 2, "a2");
    PaintAll(a.d(), 0, 3, "a3");
    PaintAll(b.d(), 0, 4, "b1");
    std::vector<std::string> own = {a.d().UndoTempName(1, 0), a.d().UndoTempName(2, 1),
                                    a.d().UndoTempName(3, 0), a.d().LayerListName(0)};
    for (const std::string& name : own) ASSERT_TRUE(FileExists(name)) << name;
    const std::string folder = InstanceTempFolder();
    const std::string doc = std::to_string(a.d().m_Layers.nDocNo);
    const std::vector<std::string> kept = {
        folder + "/UD_" + doc + "_01_0.qlmtmp",     folder + "/UD_" + doc + "_1_40.qlmtmp",
        folder + "/UD_" + doc + "_1_0.qlmtmp.keep", folder + "/UD_" + doc + "0_1_0.qlmtmp",
        folder + "/UD_" + doc + "_x_0.qlmtmp",      b.d().UndoTempName(1, 0)};
    for (const std::string& name : kept)
        if (!FileExists(name)) std::ofstream(name) << "x";
    own.push_back(a.d().UndoTempName(19, 39));
    std::ofstream(own.back()) << "x";  // the last level and slot
    a.doc.reset();
    for (const std::string& name : own) EXPECT_FALSE(FileExists(name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(FileExists(name)) << name;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) std::remove(kept[i].c_str());
}

TEST(History, LayerAndListFilesHaveTheirLayouts) {
    DocFixture f(4, 3, 1);
    LayerRecord& r = f.rec(0);
    r.pBits[0] = 0x11;
    r.pTrans[0] = 0x22;
    r.pShadow[0] = 0x33;
    f.d().m_Layers.pSelMask[0] = 0;
    f.d().PushUndo("x", kUndoPixels, 0);
    const std::vector<std::uint8_t> layer = ReadFile(f.d().UndoTempName(1, 0));
    ASSERT_EQ(layer.size(), 36u + 12 + 12 + 12 + 4);
    EXPECT_EQ(TrailerOf(layer), crc32(0, layer.data(), static_cast<uInt>(layer.size() - 4)));
    EXPECT_EQ(layer[0], 0x11);
    EXPECT_EQ(layer[36], 0x22);
    EXPECT_EQ(layer[48], 0x33);
    EXPECT_EQ(layer[60], 0);  // the selection mask
    EXPECT_EQ(layer[61], 1);

    const std::vector<std::uint8_t> list = ReadFile(f.d().LayerListName(0));
    const std::string numbers = "396 36 12";
    ASSERT_EQ(list.size(), 256 + 2 * numbers.size() + 396 + 36 + 12 + 12 + 4);
    EXPECT_EQ(TrailerOf(list), crc32(0, list.data(), static_cast<uInt>(list.size() - 4)));
    EXPECT_EQ(std::vector<std::uint8_t>(list.begin(), list.begin() + 256), [&] {
        // The opened state's header, its work fields zero.
        auto h = StoreCanvasHeader(f.d().m_Layers);
        std::fill(h.begin() + 236, h.begin() + 248, 0);
        return std::vector<std::uint8_t>(h.begin(), h.end());
    }());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(list[256 + 2 * i], numbers[i]);
        EXPECT_EQ(list[257 + 2 * i], 0);
    }
    EXPECT_EQ(list[256 + 18], 1);  // bUsed of the stored record
}

TEST(History, AFullDiskIsReportedAndThatStateIsNeverShownWrong) {
    DocFixture f(4, 3, 1);
    PaintAll(f.d(), 0, 1, "a");
    f.host.Clear();
    CDornDoc::HistoryWriteFailureHook() = [](std::uint64_t written) { return written < 10; };
    PaintAll(f.d(), 0, 2, "b");
    CDornDoc::HistoryWriteFailureHook() = nullptr;
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].find("작업내역 임시파일을 저장하지 못했습니다"), std::string::npos);
    EXPECT_FALSE(FileExists(f.d().UndoTempName(2, 0)));
    PaintAll(f.d(), 0, 3, "c");
    // "b" cannot be shown: undo reports it and changes nothing.
    f.host.Clear();
    f.d().OnEditUndo();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].find("작업내역 임시파일을 읽지 못했습니다"), std::string::npos);
    EXPECT_EQ(f.d().m_nUndoPos, 3);
    EXPECT_EQ(f.rec(0).pBits[0], 3);
    EXPECT_EQ(f.d().m_bBusy, 0);
    ExpectChainInvariants(f.d());
}

TEST(History, AShortOrMissingFileGivesAnErrorNotAWrongPicture) {
    for (int damage = 0; damage < 3; ++damage) {
        DocFixture f(4, 3, 1);
        PaintAll(f.d(), 0, 1, "a");
        PaintAll(f.d(), 0, 2, "b");
        const std::string file = f.d().UndoTempName(1, 0);
        if (damage == 0) std::remove(file.c_str());
        if (damage == 1) {
            ASSERT_EQ(truncate(file.c_str(), 40), 0);
        }
        if (damage == 2) {
            std::ofstream(file, std::ios::binary | std::ios::app) << "more";
        }
        f.host.Clear();
        f.d().OnEditUndo();
        ASSERT_EQ(f.host.messages.size(), 1u) << damage;
        EXPECT_EQ(f.d().m_nUndoPos, 2);
        EXPECT_EQ(f.rec(0).pBits[0], 2);
        ExpectChainInvariants(f.d());
    }
}

// A flipped byte anywhere in a layer file (pixels, planes, the skipped selection mask, the check
// itself) or in the opened state's list: undo shows the read message and changes nothing.
TEST(History, ADamagedFileIsRefusedByItsCheck) {
    DocFixture f(4, 3, 1);
    PaintAll(f.d(), 0, 1, "a");
    PaintAll(f.d(), 0, 2, "b");
    const std::string file = f.d().UndoTempName(1, 0);
    const std::vector<std::uint8_t> good = ReadFile(file);
    ASSERT_EQ(good.size(), 76u);
    for (std::size_t at :
         {std::size_t{0}, std::size_t{40}, std::size_t{55}, std::size_t{61}, std::size_t{74}}) {
        std::vector<std::uint8_t> bad = good;
        bad[at] ^= 0x40;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        f.host.Clear();
        f.d().OnEditUndo();
        ASSERT_EQ(f.host.messages.size(), 1u) << at;
        EXPECT_NE(f.host.messages[0].find("작업내역 임시파일을 읽지 못했습니다"), std::string::npos);
        EXPECT_EQ(f.d().m_nUndoPos, 2) << at;
        EXPECT_EQ(f.rec(0).pBits[0], 2) << at;
        ExpectChainInvariants(f.d());
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    f.host.Clear();
    f.d().OnEditUndo();
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.d().m_nUndoPos, 1);
    EXPECT_EQ(f.rec(0).pBits[0], 1);

    // The opened state: a pixel of its list changed, which no field check can see.
    DocFixture g(4, 3, 1);
    g.d().PushUndo("Opening....", kUndoPixels, -1);
    PaintAll(g.d(), 0, 7, "c");
    const std::string list = g.d().LayerListName(0);
    std::vector<std::uint8_t> bad = ReadFile(list);
    bad[bad.size() - 4 - 30] ^= 0x01;
    std::ofstream(list, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    g.host.Clear();
    g.d().OnEditUndo();
    ASSERT_EQ(g.host.messages.size(), 1u);
    EXPECT_EQ(g.d().m_nUndoPos, 1);
    EXPECT_EQ(g.rec(0).pBits[0], 7);
}

TEST(History, UndoNeedsAnActiveWindow) {
    DocFixture f(4, 3, 1);
    PaintAll(f.d(), 0, 1, "a");
    f.host.active = false;
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, 1);
    EXPECT_EQ(f.rec(0).pBits[0], 1);
}

TEST(History, ClosingTheDocumentRemovesItsFiles) {
    std::string name;
    {
        DocFixture f(4, 3, 1);
        PaintAll(f.d(), 0, 1, "a");
        name = f.d().UndoTempName(1, 0);
        EXPECT_TRUE(FileExists(name));
    }
    EXPECT_FALSE(FileExists(name));
}

}  // namespace

namespace {

TEST(History, TheOpenedStateComesFromItsCheckedListFile) {
    DocFixture f(4, 3, 2);
    f.d().PushUndo("Opening....", kUndoPixels, -1);
    MarkAllLayersWritten(f.d().m_Layers);
    std::memset(f.rec(0).pBits, 5, 36);
    std::memset(f.rec(1).pBits, 6, 36);
    f.d().PushUndo("both", kUndoPixels, -1);
    EXPECT_FALSE(FileExists(f.d().UndoTempName(0, 0)));  // level 0 is the list, written once
    // A list whose numbers or records do not match the history is refused.
    const std::string list = f.d().LayerListName(0);
    const std::vector<std::uint8_t> good = ReadFile(list);
    const std::size_t firstNumber = 256;
    const std::size_t secondLayer = 256 + 18 + 396 + 36 + 24;
    for (std::size_t at : {std::size_t{0}, firstNumber, firstNumber + 4, firstNumber + 8, firstNumber + 20,
                           secondLayer + 2, good.size() - 1}) {
        std::vector<std::uint8_t> bad = good;
        if (at == good.size() - 1)
            bad.resize(at);  // short
        else
            bad[at] ^= 0x01;
        std::ofstream(list, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        f.host.Clear();
        f.d().OnEditUndo();
        EXPECT_EQ(f.d().m_nUndoPos, 1) << at;
        EXPECT_EQ(f.host.messages.size(), 1u) << at;
        EXPECT_EQ(f.rec(1).pBits[0], 6) << at;
    }
    std::ofstream(list, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    EXPECT_TRUE(f.d().ReadInitialLayerList(0));
    EXPECT_EQ(f.rec(0).pBits[0], 0xFF);
    EXPECT_EQ(f.rec(1).pBits[0], 0xFF);
}

TEST(History, UndoRestoresTheViewGeometryItKept) {
    DocFixture f(4, 3, 1);
    f.host.frameRect = RectI{10, 200, 410, 500};
    f.d().m_ToolState[21] = 640;
    f.d().m_ToolState[22] = 480;
    f.d().m_ToolState[23] = 7;
    f.d().m_ToolState[24] = 9;
    f.d().m_rcView = RectI{0, 0, 100, 50};
    f.d().PushUndo("a", kUndoPixels, -1);
    f.d().PushUndo("b", kUndoPixels, -1);
    f.host.Clear();
    f.d().OnEditUndo();
    EXPECT_EQ(f.host.Count("SetScrollSizes 640 480"), 1);
    EXPECT_EQ(f.host.Count("SetScrollPosition 9 7"), 1);
    EXPECT_EQ(f.host.frameRect, (RectI{10, 80, 410, 80 + 1000 - 200}));
    EXPECT_EQ(f.d().m_bNoAutoResize, 1);
}

}  // namespace

namespace {

TEST(TempFolder, StaleInstanceFoldersAreCleanedAndLiveOnesKept) {
    const std::string saved = InstanceTempFolder();
    char pattern[] = "/tmp/quill_instances.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    SetInstanceTempFolder(root + "/" + std::to_string(getpid()));
    ASSERT_FALSE(InstanceTempFolder().empty());
    // A process id that cannot be running (above the kernel's limit), the parent (running), and a
    // folder whose name is no number.
    for (const std::string& name :
         {std::string("4194305"), std::to_string(getppid()), std::string("keep-me")})
        ASSERT_TRUE(MakePrivateFolder(root + "/" + name));
    std::ofstream(root + "/4194305/UD_101_0_0.qlmtmp") << "x";
    EXPECT_EQ(CleanStaleInstanceFolders(), 1);
    EXPECT_FALSE(FileExists(root + "/4194305"));
    EXPECT_TRUE(FileExists(root + "/" + std::to_string(getppid())));
    EXPECT_TRUE(FileExists(root + "/keep-me"));
    EXPECT_TRUE(FileExists(InstanceTempFolder()));
    SetInstanceTempFolder(saved);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace

namespace {

// Reproducible noise in the pixels, alpha and shadow of every layer of the chain.
void Scramble(CDornDoc& d, std::uint32_t seed) {
    std::uint32_t x = seed;
    auto next = [&x]() {
        x = x * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(x >> 23);
    };
    for (int s : Chain(d)) {
        LayerRecord& r = d.m_Layers.rec[s];
        MarkLayerWritten(r);
        for (std::int32_t i = 0; i < r.nBitsSize; ++i) r.pBits[i] = next();
        for (std::int32_t i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = next();
        for (std::int32_t i = 0; i < r.nPlaneSize; ++i) r.pShadow[i] = next();
    }
}

// Every byte of every layer of the chain (pixels, alpha, shadow), slot by slot.
std::vector<std::vector<std::uint8_t>> AllBytes(const LayerTable& t, const std::vector<int>& chain) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int s : chain) {
        const LayerRecord& r = t.rec[s];
        std::vector<std::uint8_t> v = Bytes(r.pBits, r.nBitsSize);
        const std::vector<std::uint8_t> trans = Bytes(r.pTrans, r.nPlaneSize);
        const std::vector<std::uint8_t> shadow = Bytes(r.pShadow, r.nPlaneSize);
        v.insert(v.end(), trans.begin(), trans.end());
        v.insert(v.end(), shadow.begin(), shadow.end());
        out.push_back(std::move(v));
    }
    return out;
}
std::vector<std::vector<std::uint8_t>> AllBytes(const CDornDoc& d) {
    return AllBytes(d.m_Layers, Chain(d));
}

// The opened state's list is written when something first needs it, with the bytes it would have had
// if written at the opening; whatever comes first, undo gives back every byte of the opened state.
TEST(History, TheOpenedStateIsWrittenWhenFirstNeeded) {
    enum First { kOtherLayerStep, kOwnLayerStep, kSnapshotStoredOutside, kDeleteStep };
    for (First first : {kOtherLayerStep, kOwnLayerStep, kSnapshotStoredOutside, kDeleteStep}) {
        DocFixture a(5, 3, 3), b(5, 3, 3);  // odd width: padded rows
        Scramble(a.d(), 7);
        Scramble(b.d(), 7);
        a.d().PushUndo("Opening....", kUndoPixels, -1);
        b.d().PushUndo("Opening....", kUndoPixels, -1);
        const auto opened = AllBytes(a.d());
        EXPECT_FALSE(FileExists(a.d().LayerListName(0))) << first;
        ASSERT_TRUE(b.d().WriteInitialLayerList(0));
        const std::vector<std::uint8_t> eager = ReadFile(b.d().LayerListName(0));

        const std::vector<int> chain = Chain(a.d());
        const int cur = a.d().m_nCurLayer;
        const int other = chain[0] == cur ? chain[1] : chain[0];
        switch (first) {
            case kOtherLayerStep:
                MarkLayerWritten(a.rec(other));
                std::memset(a.rec(other).pTrans, 9, static_cast<std::size_t>(a.rec(other).nPlaneSize));
                a.d().PushUndo("x", kUndoPixels, cur);
                break;
            case kOwnLayerStep:
                PaintAll(a.d(), cur, 3, "y");
                break;
            case kSnapshotStoredOutside:
                MarkLayerWritten(a.rec(cur));
                std::memset(a.rec(cur).pBits, 4, static_cast<std::size_t>(a.rec(cur).nBitsSize));
                a.d().StoreCommittedSnapshot(cur);
                EXPECT_TRUE(FileExists(a.d().LayerListName(0)));
                a.d().PushUndo("z", kUndoPixels, cur);
                break;
            case kDeleteStep:
                ASSERT_TRUE(a.d().DeleteLayer(other, true));
                break;
        }
        EXPECT_TRUE(a.host.messages.empty()) << first;
        const auto changed = AllBytes(a.d());
        a.d().OnEditUndo();
        EXPECT_EQ(ReadFile(a.d().LayerListName(0)), eager) << first;
        EXPECT_EQ(a.d().m_nUndoPos, 0) << first;
        EXPECT_EQ(Chain(a.d()), chain) << first;
        EXPECT_EQ(AllBytes(a.d()), opened) << first;
        a.d().OnEditRedo();
        EXPECT_EQ(AllBytes(a.d()), changed) << first;
        EXPECT_TRUE(a.host.messages.empty()) << first;
    }
}

// A list that cannot be written when it is first needed is reported once, and going back to the opened
// state it should have held is refused, changing nothing.
TEST(History, AListThatCannotBeWrittenLateIsReported) {
    DocFixture f(5, 3, 2);
    f.d().PushUndo("Opening....", kUndoPixels, -1);
    const int cur = f.d().m_nCurLayer;
    // The list, which holds both layers and is longer than the step's own layer file, fails part way
    // through; the layer file, written beside it, does not reach that length.
    CDornDoc::HistoryWriteFailureHook() = [](std::uint64_t written) { return written < 600; };
    PaintAll(f.d(), cur, 3, "a");
    CDornDoc::HistoryWriteFailureHook() = nullptr;
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0].find(f.d().LayerListName(0)), std::string::npos);
    EXPECT_FALSE(FileExists(f.d().LayerListName(0)));
    EXPECT_TRUE(FileExists(f.d().UndoTempName(1, cur)));
    f.host.Clear();
    f.d().OnEditUndo();
    EXPECT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.d().m_nUndoPos, 1);
    EXPECT_EQ(f.rec(cur).pBits[0], 3);
}

// The first step after an opening writes the opened state's list beside its own layer file: both files
// hold exactly what writing the list first, alone, and then the step gives, and undo brings back the
// opened bytes.
TEST(History, TheFirstStepsListAndLayerFileAreWhatWritingThemInTurnGives) {
    struct Case {
        int width, height, layers;
    };
    for (const Case c : {Case{5, 3, 2}, Case{300, 211, 3}, Case{1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        DocFixture beside(c.width, c.height, c.layers), inTurn(c.width, c.height, c.layers);
        std::vector<std::vector<std::uint8_t>> opened;
        for (DocFixture* f : {&beside, &inTurn}) {
            Scramble(f->d(), 7);
            f->d().PushUndo("Opening....", kUndoPixels, -1);
            opened = AllBytes(f->d());
            // Reading a layer back from the opened state writes the pending list first, alone.
            if (f == &inTurn) {
                ASSERT_TRUE(f->d().ReadLayerUndo(f->d().m_nCurLayer, 0));
                ASSERT_EQ(AllBytes(f->d()), opened);
            }
            PaintAll(f->d(), f->d().m_nCurLayer, 9, "a");
            EXPECT_TRUE(f->host.messages.empty());
        }
        const int cur = beside.d().m_nCurLayer;
        ASSERT_EQ(cur, inTurn.d().m_nCurLayer);
        const auto list = ReadFile(beside.d().LayerListName(0));
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list, ReadFile(inTurn.d().LayerListName(0)));
        const auto layer = ReadFile(beside.d().UndoTempName(1, cur));
        ASSERT_FALSE(layer.empty());
        EXPECT_EQ(layer, ReadFile(inTurn.d().UndoTempName(1, cur)));
        beside.d().OnEditUndo();
        EXPECT_EQ(AllBytes(beside.d()), opened);
        EXPECT_TRUE(beside.host.messages.empty());
    }
}

// Closing a document removes every history file it wrote (the opened state's list and the layer files of
// every level and slot) and none of another document's.
TEST(History, ClosingADocumentRemovesItsFilesOnly) {
    DocFixture other(6, 4, 2);
    PaintAll(other.d(), Chain(other.d())[1], 5, "x");
    std::vector<std::string> others = {other.d().LayerListName(0),
                                       other.d().UndoTempName(1, Chain(other.d())[1])};
    std::vector<std::string> own;
    {
        DocFixture f(9, 7, 3);
        const std::vector<int> chain = Chain(f.d());
        for (int step = 1; step <= 5; ++step) {
            const int slot = chain[static_cast<std::size_t>(step) % chain.size()];
            PaintAll(f.d(), slot, static_cast<std::uint8_t>(step), "p");
            own.push_back(f.d().UndoTempName(step, slot));
        }
        own.push_back(f.d().LayerListName(0));
        for (const std::string& path : own) ASSERT_TRUE(FileExists(path)) << path;
    }
    for (const std::string& path : own) EXPECT_FALSE(FileExists(path)) << path;
    for (const std::string& path : others) EXPECT_TRUE(FileExists(path)) << path;
}

// A layered file opened as a document: its layers are committed to snapshot A as read, nothing of the
// picture is written to the history yet, and after a change undo gives back every byte of the file.
TEST(History, AnOpenedLayeredFileComesBackWhole) {
    for (int bpp : {24, 8}) {
        ScratchFolder folder;
        DocFixture src(7, 5, 3, bpp);
        Scramble(src.d(), 11);
        const std::string file = folder.File("a.qlm");
        ASSERT_TRUE(src.d().OnSaveDocument(U16(file)));
        FakeHost host;
        CDornDoc doc(&host);
        ASSERT_TRUE(doc.OnOpenDocument(U16(file)));
        const std::vector<int> chain = Chain(doc);
        ASSERT_EQ(chain.size(), 3u);
        const auto opened = AllBytes(doc);
        if (bpp == 24) {
            EXPECT_EQ(opened, AllBytes(src.d()));
        }
        EXPECT_EQ(AllBytes(doc.m_SnapA, chain), opened) << bpp;
        EXPECT_FALSE(FileExists(doc.LayerListName(0))) << bpp;

        const int other = chain[0] == doc.m_nCurLayer ? chain[1] : chain[0];
        LayerRecord& r = doc.m_Layers.rec[other];
        MarkLayerWritten(r);
        std::memset(r.pShadow, 0x77, static_cast<std::size_t>(r.nPlaneSize));
        doc.PushUndo("x", kUndoPixels, -1);
        const auto changed = AllBytes(doc);
        doc.OnEditUndo();
        EXPECT_EQ(doc.m_nUndoPos, 0);
        EXPECT_EQ(AllBytes(doc), opened) << bpp;
        doc.OnEditRedo();
        EXPECT_EQ(AllBytes(doc), changed) << bpp;
        EXPECT_TRUE(host.messages.empty()) << bpp;
    }
}

// A file of many blocks, each checked just before it is written, still ends with zlib's CRC-32 of the
// whole file, and the state comes back.
TEST(History, LargeLayerFilesCarryZlibsCheck) {
    DocFixture f(1401, 1001, 1);  // more than 4 MiB of pixels, odd sizes
    const int cur = f.d().m_nCurLayer;
    Scramble(f.d(), 5);
    const auto painted = AllBytes(f.d());
    f.d().PushUndo("x", kUndoPixels, cur);
    const std::vector<std::uint8_t> layer = ReadFile(f.d().UndoTempName(1, cur));
    ASSERT_GT(layer.size(), 4u << 20);
    EXPECT_EQ(TrailerOf(layer), crc32(0, layer.data(), static_cast<uInt>(layer.size() - 4)));
    PaintAll(f.d(), cur, 1, "y");
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, 1);
    EXPECT_EQ(AllBytes(f.d()), painted);
    EXPECT_TRUE(f.host.messages.empty());
}

}  // namespace

// A step whose layer file is large reports how far the file is written, from the calling thread, rising
// to 100 (the same for the files written before a whole-picture command); the file holds the bytes a
// write without reports gives, and undo and redo read it back. A small file reports nothing.
TEST(History, ALargeLayerFileReportsProgressAndHoldsTheSameBytes) {
    DocFixture f(1601, 1500, 2);
    // From 0 to 100 through several values, never falling (100 may be told again while snapshot A's
    // copy outlasts the write).
    const auto rises = [](const std::vector<int>& v) {
        if (v.size() < 3 || v.front() != 0 || v.back() != 100 || v[1] <= 0) return false;
        for (std::size_t i = 1; i < v.size(); ++i)
            if (v[i] < v[i - 1]) return false;
        return true;
    };
    LayerRecord& r = f.d().m_Layers.rec[1];
    MarkLayerWritten(r);
    for (std::int32_t i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    for (std::int32_t i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(i >> 3);
    const std::vector<std::uint8_t> painted = Bytes(r.pBits, r.nBitsSize);
    f.host.progress.values.clear();
    f.d().PushUndo("붓", kUndoPixels, 1);
    EXPECT_TRUE(rises(f.host.progress.values));
    const std::vector<std::uint8_t> file = ReadFile(f.d().UndoTempName(1, 1));
    ASSERT_TRUE(f.d().WriteLayerUndoFile(kUndoRecords - 1, 1));
    EXPECT_TRUE(ReadFile(f.d().UndoTempName(kUndoRecords - 1, 1)) == file);
    std::remove(f.d().UndoTempName(kUndoRecords - 1, 1).c_str());

    f.host.progress.values.clear();
    f.d().SaveAllLayersToUndo();
    // One rising run a layer.
    std::vector<int> run;
    int runs = 0;
    for (const int v : f.host.progress.values) {
        if (v == 0 && !run.empty()) {
            EXPECT_TRUE(rises(run));
            ++runs;
            run.clear();
        }
        run.push_back(v);
    }
    EXPECT_TRUE(rises(run));
    EXPECT_EQ(runs + 1, 2);
    EXPECT_TRUE(ReadFile(f.d().UndoTempName(1, 1)) == file);

    f.d().UndoStep(0);
    EXPECT_FALSE(Bytes(f.d().m_Layers.rec[1].pBits, f.d().m_Layers.rec[1].nBitsSize) == painted);
    f.d().UndoStep(1);
    EXPECT_TRUE(Bytes(f.d().m_Layers.rec[1].pBits, f.d().m_Layers.rec[1].nBitsSize) == painted);

    DocFixture small(40, 30, 1);
    small.host.progress.values.clear();
    PaintAll(small.d(), 0, 9, "붓");
    EXPECT_TRUE(small.host.progress.values.empty());
}
