// The filter commands: every filter through the dialog's path with history, undo and cancel, the
// selection, the menu commands, the text-layer refusal, clamping, the black-and-white conversion on every
// layer and the focus-stacking helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/filter_params.h"
#include "platform/core/rand15.h"
#include "tests/document/command_fixture.h"

namespace {

constexpr const char* kMsgTextLayer = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";

// Pixel bytes, alpha and effect plane of a layer.
struct LayerBytes {
    std::vector<std::uint8_t> bits, trans, shadow;
    bool operator==(const LayerBytes&) const = default;
};
LayerBytes Snapshot(const LayerRecord& r) {
    return {Bytes(r.pBits, r.nBitsSize), Bytes(r.pTrans, r.nPlaneSize), Bytes(r.pShadow, r.nPlaneSize)};
}

// A picture with edges, flat areas, dark and bright parts and a few isolated pixels, fully opaque.
void PaintPattern(LayerRecord& r, int seed = 0) {
    MarkLayerWritten(r);
    for (int y = 0; y < r.nHeight; ++y) {
        for (int x = 0; x < r.nWidth; ++x) {
            std::uint8_t* p =
                r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
            const bool block = (x / 4 + y / 3 + seed) % 2 == 0;
            p[0] = static_cast<std::uint8_t>(block ? 30 + 7 * x : 200 - 5 * y);
            p[1] = static_cast<std::uint8_t>(block ? 60 + 3 * y : 220 - 4 * x);
            p[2] = static_cast<std::uint8_t>(block ? 90 + (x * y) % 50 : 180 + seed * 9);
            if ((x * 7 + y * 5 + seed) % 23 == 0) p[0] = p[1] = p[2] = 255;
        }
    }
    std::memset(r.pTrans, 255, static_cast<std::size_t>(r.nPlaneSize));
}

std::vector<std::string> FilterNames() {
    std::vector<std::string> names;
    for (const CDornDoc::FilterCommand& f : CDornDoc::FilterCommands()) names.emplace_back(f.name);
    return names;
}

// A document whose current layer holds the pattern as its committed state.
struct FilterFixture : DocFixture {
    explicit FilterFixture(int layers = 1, int width = 16, int height = 12)
        : DocFixture(width, height, layers) {
        for (int s : Chain(d())) PaintPattern(rec(s), s);
        d().PushUndo("패턴", kUndoPixels, -1);
        host.filterEntries = FilterNames();
        host.Clear();
    }
    LayerRecord& cur() { return rec(d().m_nCurLayer); }
};

// Runs filter `index` through the filter list and the dialog; the dialog previews with the defaults
// of the filter's rows and answers `answer`.
void RunThroughDialog(FilterFixture& f, int index, int answer, bool* ran = nullptr) {
    f.host.filterIndex = index;
    f.host.filterDialog = [&, answer](CDornDoc& doc, std::string_view name, std::string_view) {
        const FilterParams v = DefaultFilterParams(FindFilterParamSet(name));
        doc.RestoreCommittedSnapshot(true, doc.m_nCurLayer);
        const bool ok = doc.ApplyFilterByName(name, v.p1, v.p2, v.p3);
        if (ran) *ran = ok;
        return answer;
    };
    f.d().OnRunFilter();
}

// The names in the filter list's order, with the tool id each wrapper sets.
TEST(FilterCommands, TableFollowsTheFilterListOrder) {
    const std::vector<std::string> expected = {
        "경계강조",     "강조",       "윤곽선", "흐리게",   "부드럽게", "물체축소", "물체확장", "찍어붙이기",
        "색종이뿌리기", "선효과채색", "수채화", "한지효과", "빗방울",   "유리성에", "잡영제거", "영역확장",
        "방울채색",     "유화",       "엠보스", "달마시안", "렌즈효과", "욕실효과"};
    EXPECT_EQ(FilterNames(), expected);
    for (const CDornDoc::FilterCommand& c : CDornDoc::FilterCommands()) {
        FilterFixture f;
        const FilterParams v = DefaultFilterParams(FindFilterParamSet(c.name));
        ASSERT_TRUE(c.run(f.d(), v.p1, v.p2, v.p3)) << c.name;
        EXPECT_EQ(f.host.values.m_nCurTool, c.toolId) << c.name;
    }
}

// Every filter: OK records one step named after it and undo brings back identical bytes; Cancel after a
// preview leaves identical bytes and no step; a filter that honours the selection changes nothing outside.
TEST(FilterCommands, EveryFilterRecordsUndoesCancelsAndKeepsToTheSelection) {
    const auto filters = CDornDoc::FilterCommands();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const CDornDoc::FilterCommand& c = filters[i];
        SCOPED_TRACE(std::string(c.name));
        {
            FilterFixture f;
            const LayerBytes before = Snapshot(f.cur());
            const int pos = f.d().m_nUndoPos;
            bool ran = false;
            RunThroughDialog(f, static_cast<int>(i), kIdOk, &ran);
            EXPECT_TRUE(ran);
            EXPECT_EQ(f.d().m_bBusy, 0);
            ASSERT_EQ(f.d().m_nUndoPos, pos + 1);
            EXPECT_EQ(RecordName(f.d(), pos + 1), c.name);
            EXPECT_EQ(f.d().m_Undo[pos + 1].nAction, kUndoPixels);
            // Every filter visibly changes this pattern, so the undo below has something to bring back.
            EXPECT_NE(Snapshot(f.cur()), before);
            f.d().OnEditUndo();
            EXPECT_EQ(f.d().m_nUndoPos, pos);
            EXPECT_EQ(Snapshot(f.cur()), before);
        }
        {
            FilterFixture f;
            const LayerBytes before = Snapshot(f.cur());
            const int pos = f.d().m_nUndoPos;
            RunThroughDialog(f, static_cast<int>(i), kIdCancel);
            EXPECT_EQ(f.d().m_nUndoPos, pos);
            EXPECT_EQ(Snapshot(f.cur()), before);
            EXPECT_EQ(f.d().m_bBusy, 0);
        }
        {
            FilterFixture f;
            LayerRecord& r = f.cur();
            LayerTable& t = f.d().m_Layers;
            ASSERT_NE(t.pSelMask, nullptr);
            ASSERT_EQ(t.nSelW, r.nWidth);
            // Only the left half is selected.
            for (int y = 0; y < r.nHeight; ++y)
                for (int x = 0; x < r.nWidth; ++x) t.pSelMask[y * t.nSelW + x] = x < r.nWidth / 2 ? 1 : 0;
            f.d().m_bSelection = 1;
            const LayerBytes before = Snapshot(r);
            const FilterParams v = DefaultFilterParams(FindFilterParamSet(c.name));
            ASSERT_TRUE(c.run(f.d(), v.p1, v.p2, v.p3));
            bool changedInside = false;
            for (int y = 0; y < r.nHeight; ++y) {
                for (int x = 0; x < r.nWidth; ++x) {
                    const std::size_t at =
                        static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
                    const bool same = std::memcmp(r.pBits + at, before.bits.data() + at, 3) == 0 &&
                                      r.pTrans[y * r.nWidth + x] == before.trans[y * r.nWidth + x] &&
                                      r.pShadow[y * r.nWidth + x] == before.shadow[y * r.nWidth + x];
                    if (x >= r.nWidth / 2) {
                        EXPECT_TRUE(same) << "outside the selection at " << x << "," << y;
                    } else {
                        changedInside = changedInside || !same;
                    }
                }
            }
            EXPECT_TRUE(changedInside);
        }
    }
}

TEST(FilterCommands, MenuCommandsPickTheirFilterListEntry) {
    struct Case {
        int command;
        const char* name;
    };
    const Case cases[] = {{1455, "경계강조"}, {1470, "경계강조"}, {1447, "강조"},     {1456, "윤곽선"},
                          {1457, "물체축소"}, {1460, "물체확장"}, {1453, "흐리게"},   {1454, "부드럽게"},
                          {1452, "엠보스"},   {2106, "달마시안"}, {3479, "렌즈효과"}, {3477, "욕실효과"},
                          {1473, "영역확장"}, {1471, "방울채색"}, {1472, "유화"},     {1469, "잡영제거"}};
    for (const Case& c : cases) {
        FilterFixture f;
        f.host.toolBarRect = RectI{0, 40, 800, 80};
        std::string seen;
        int busy = -1, tool = 0;
        f.host.filterDialog = [&](CDornDoc& doc, std::string_view name, std::string_view method) {
            seen = std::string(name);
            EXPECT_TRUE(method.empty());
            busy = doc.m_bBusy;
            tool = doc.Frame().m_nCurTool;
            return kIdCancel;
        };
        f.d().OnFilterMenuCommand(c.command);
        EXPECT_EQ(seen, c.name) << c.command;
        EXPECT_EQ(busy, 1);
        EXPECT_EQ(tool, -1);
        EXPECT_EQ(f.d().m_bBusy, 0);
        EXPECT_EQ(f.host.values.m_nPopupY, 80 - 20 + 6);
        EXPECT_EQ(f.host.Count("ResetToolButtons"), 1);
    }
    FilterFixture f;
    f.d().OnFilterErode();
    EXPECT_EQ(f.host.filterIndex, 5);
    f.d().OnFilterDilate();
    EXPECT_EQ(f.host.filterIndex, 6);
    f.d().OnFilterOutline();
    EXPECT_EQ(f.host.filterIndex, 2);
    f.host.Clear();
    f.d().OnFilterMenuCommand(1234);  // no filter
    EXPECT_EQ(f.host.Count("RunFilterDialog"), 0);
    EXPECT_EQ(f.host.Count("SelectFilterEntry"), 0);
}

TEST(FilterCommands, TextLayerIsRefused) {
    FilterFixture f;
    f.cur().nKind = kLayerText;
    const LayerBytes before = Snapshot(f.cur());
    const int pos = f.d().m_nUndoPos;
    f.host.filterIndex = 3;
    f.d().OnRunFilter();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], kMsgTextLayer);
    EXPECT_EQ(f.host.Count("RunFilterDialog"), 0);
    EXPECT_EQ(f.host.Count("ResetToolButtons"), 0);
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    // The wrappers refuse it as well: its buffer holds coverage bytes, not colours.
    for (const CDornDoc::FilterCommand& c : CDornDoc::FilterCommands()) {
        const FilterParams v = DefaultFilterParams(FindFilterParamSet(c.name));
        EXPECT_FALSE(c.run(f.d(), v.p1, v.p2, v.p3)) << c.name;
    }
    EXPECT_EQ(Snapshot(f.cur()), before);
}

// The wrappers run the engine with the values the filter's rows allow; an out-of-range value behaves
// as the nearest allowed one.
TEST(FilterCommands, ValuesAreClampedIntoTheFiltersRanges) {
    struct Case {
        const char* name;
        std::array<int, 3> typed;
        std::array<int, 3> clamped;
    };
    const Case cases[] = {
        {"흐리게", {500, 0, 0}, {9, 0, 0}},     {"부드럽게", {-3, 0, 0}, {1, 0, 0}},
        {"물체축소", {0, 0, 0}, {2, 0, 0}},     {"물체확장", {1000, 0, 0}, {20, 0, 0}},
        {"윤곽선", {99, 500, 0}, {20, 99, 0}},  {"엠보스", {-7, 5, 0}, {1, 5, 0}},
        {"잡영제거", {100, 100, 0}, {5, 4, 0}}, {"경계강조", {-1, 11, 0}, {0, 10, 0}},
        {"영역확장", {5, 0, 0}, {20, 0, 0}},    {"유리성에", {400, 0, 0}, {15, 0, 0}},
        {"찍어붙이기", {1, 99, 0}, {5, 30, 1}}, {"달마시안", {-5, 500, 0}, {0, 99, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterFixture f;
        const CDornDoc::FilterCommand* cmd = CDornDoc::FindFilterCommand(c.name);
        ASSERT_NE(cmd, nullptr);
        const LayerBytes start = Snapshot(f.cur());
        EngineRand() = Rand15();
        ASSERT_TRUE(cmd->run(f.d(), c.typed[0], c.typed[1], c.typed[2]));
        EXPECT_EQ(f.d().m_nFilterParam[0], c.clamped[0]);
        EXPECT_EQ(f.d().m_nFilterParam[1], c.clamped[1]);
        EXPECT_EQ(f.d().m_nFilterParam[2], c.clamped[2]);
        const LayerBytes typed = Snapshot(f.cur());
        f.d().RestoreCommittedSnapshot(false, f.d().m_nCurLayer);
        ASSERT_EQ(Snapshot(f.cur()), start);
        EngineRand() = Rand15();
        ASSERT_TRUE(cmd->run(f.d(), c.clamped[0], c.clamped[1], c.clamped[2]));
        EXPECT_EQ(Snapshot(f.cur()), typed);
    }
}

// The wrappers pass the values the filters are defined with; checked against the engine run directly.
TEST(FilterCommands, WrappersRouteTheirValuesToTheEngine) {
    using Engine = std::function<void(Plaxon&, LayerTable&, int)>;
    struct Case {
        const char* name;
        std::function<bool(CDornDoc&)> wrapper;
        Engine engine;
    };
    const int sharpen[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
    const int outline[9] = {-1, -1, -1, -1, 7, -1, -1, -1, -1};
    const int emboss[9] = {-3, 0, 0, 0, 0, 0, 0, 0, 3};
    const Case cases[] = {
        {"흐리게", [](CDornDoc& d) { return d.ApplyBlur(3); },
         [](Plaxon& e, LayerTable& t, int l) { e.FilterSoften(t, l, 3, 1); }},
        {"부드럽게", [](CDornDoc& d) { return d.ApplySoften(3); },
         [](Plaxon& e, LayerTable& t, int l) { e.FilterSoften(t, l, 3, 9); }},
        // The emphasis kernel is fixed; the dialog's value does not change it.
        {"강조", [](CDornDoc& d) { return d.ApplySharpen(77, 0); },
         [&](Plaxon& e, LayerTable& t, int l) { e.ConvolveLayer(t, l, 1, sharpen, 3); }},
        {"윤곽선", [](CDornDoc& d) { return d.ApplyOutline(7, 80); },
         [&](Plaxon& e, LayerTable& t, int l) { e.ConvolveLayer(t, l, 1, outline, 3); }},
        {"엠보스", [](CDornDoc& d) { return d.ApplyEmboss(3, 0); },
         [&](Plaxon& e, LayerTable& t, int l) { e.ConvolveLayer(t, l, 1, emboss, 3); }},
        {"잡영제거", [](CDornDoc& d) { return d.ApplyNoiseRemoval(4, 2); },
         [](Plaxon& e, LayerTable& t, int l) { e.FilterRemoveNoise(t, l, 4, 2); }},
        {"경계강조", [](CDornDoc& d) { return d.ApplyEdgeEnhance(10, 5); },
         [](Plaxon& e, LayerTable& t, int l) { e.FilterEdgeEnhance(t, l, 10, 5); }},
        {"렌즈효과", [](CDornDoc& d) { return d.ApplyLensEffect(); },
         [](Plaxon& e, LayerTable& t, int l) {
             e.FilterLens(t, l, 0, false, 0.0, 0, 0, t.rec[l].nWidth, 0, t.rec[l].nHeight);
         }},
        {"욕실효과", [](CDornDoc& d) { return d.ApplyBathroomGlass(); },
         [](Plaxon& e, LayerTable& t, int l) {
             e.FilterLens(t, l, 4, false, 0.0, 0, 0, t.rec[l].nWidth, 0, t.rec[l].nHeight);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterFixture f;
        const int layer = f.d().m_nCurLayer;
        ASSERT_TRUE(c.wrapper(f.d()));
        const LayerBytes viaWrapper = Snapshot(f.cur());
        f.d().RestoreCommittedSnapshot(false, layer);
        ASSERT_TRUE(f.d().LoadLayerToWorkImage(layer));
        c.engine(*f.d().m_pImage, f.d().m_Layers, layer);
        ASSERT_TRUE(f.d().StoreWorkImageToLayer(layer, false));
        EXPECT_EQ(Snapshot(f.cur()), viaWrapper);
    }
    FilterFixture f;
    ASSERT_TRUE(f.d().ApplyLineColoring(3, 2));
    EXPECT_EQ(f.d().m_nFilterParam[0], 5);
    EXPECT_EQ(f.d().m_nFilterParam[1], 2);
    ASSERT_NE(f.d().m_pfWork, nullptr);
    // The long passes report to the main frame's progress bar.
    EXPECT_EQ(f.d().m_pImage->pProgressWnd, f.host.Progress());
}

// The region spread gives the bytes of the longer preparation it once ran (direction field, edge pass and
// brightness mask, each thrown away before the spread), with and without a selection.
TEST(FilterCommands, RegionSpreadMatchesItsFormerPreparation) {
    const int edge[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    for (const bool selected : {false, true}) {
        for (const int tolerance : {2, 9, 20}) {
            SCOPED_TRACE(::testing::Message() << "selection " << selected << " tolerance " << tolerance);
            FilterFixture f;
            CDornDoc& d = f.d();
            const int layer = d.m_nCurLayer;
            if (selected) {
                const LayerRecord& r = f.cur();
                LayerTable& t = d.m_Layers;
                ASSERT_NE(t.pSelMask, nullptr);
                for (int y = 0; y < r.nHeight; ++y)
                    for (int x = 0; x < r.nWidth; ++x)
                        t.pSelMask[y * t.nSelW + x] = (x + 2 * y) % 7 < 4 ? 1 : 0;
                d.m_bSelection = 1;
            }
            const LayerBytes start = Snapshot(f.cur());
            ASSERT_TRUE(d.ApplyRegionExpand(tolerance));
            const LayerBytes now = Snapshot(f.cur());
            EXPECT_NE(now, start);
            d.RestoreCommittedSnapshot(false, layer);
            ASSERT_EQ(Snapshot(f.cur()), start);
            ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
            {
                const LayerRecord& r = f.cur();
                std::vector<float> field(static_cast<std::size_t>(r.nWidth) * r.nHeight);
                ASSERT_TRUE(d.m_pImage->ComputeDirectionField(d.m_Layers, layer, field.data()));
            }
            d.RestoreCommittedSnapshot(false, layer);
            ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
            d.m_pImage->ConvolveLayer(d.m_Layers, layer, 1, edge, 3);
            d.m_pImage->BuildBrightnessMask(d.m_Layers, layer, 0);
            d.RestoreCommittedSnapshot(false, layer);
            ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
            const LayerRecord& r = f.cur();
            ASSERT_TRUE(d.m_pImage->AllocWorkMask(r.nWidth, r.nHeight));
            d.m_pImage->FilterRegionExpand(d.m_Layers, layer, d.m_nFilterParam[0]);
            ASSERT_TRUE(d.StoreWorkImageInSelection(layer, true));
            EXPECT_EQ(Snapshot(f.cur()), now);
        }
    }
}

// The filters that prepare a grey array and a direction field (oil paint, confetti, line colouring) give
// the bytes, the mask, the field and the draws of a plain sequence that zeroes both with std::vector, on a
// layer with transparent parts (where the grey is left at its zero), at 24 and 8 bits, with and without a
// selection; their history step undoes and redoes to the same bytes.
TEST(FilterCommands, GreyAndFieldFiltersMatchAPlainPreparation) {
    const int edge[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    enum Filter { kOil, kConfetti, kLines };
    struct Case {
        Filter filter;
        const char* name;
    };
    const Case cases[] = {{kOil, "유화"}, {kConfetti, "색종이뿌리기"}, {kLines, "선효과채색"}};
    for (const Case& c : cases) {
        for (const bool indexed : {false, true}) {
            for (const bool selected : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << " indexed " << indexed << " selection " << selected);
                FilterFixture f(1, 37, 23);
                CDornDoc& d = f.d();
                const int layer = d.m_nCurLayer;
                {
                    LayerRecord& r = f.cur();
                    MarkLayerWritten(r);
                    for (int y = 0; y < r.nHeight; ++y)
                        for (int x = 0; x < r.nWidth; ++x)
                            if ((x / 5 + y / 4) % 3 == 0 || x == y)
                                r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x] = 0;
                }
                d.PushUndo("투명", kUndoPixels, -1);
                if (indexed) {
                    d.OnConvertTo8Bit();
                    ASSERT_NE(d.m_Layers.nPalColors, 0);
                    // A step of pixels on the indexed canvas, for the filter's undo to come back to.
                    d.PushUndo("8비트", kUndoPixels, -1);
                }
                if (selected) {
                    const LayerRecord& r = f.cur();
                    LayerTable& t = d.m_Layers;
                    ASSERT_NE(t.pSelMask, nullptr);
                    for (int y = 0; y < r.nHeight; ++y)
                        for (int x = 0; x < r.nWidth; ++x)
                            t.pSelMask[y * t.nSelW + x] = (x + 2 * y) % 7 < 4 ? 1 : 0;
                    d.m_bSelection = 1;
                }
                const FilterParams v = DefaultFilterParams(FindFilterParamSet(c.name));
                const LayerBytes start = Snapshot(f.cur());
                EngineRand().Seed(91);
                ASSERT_TRUE(d.ApplyFilterByName(c.name, v.p1, v.p2, v.p3));
                const std::uint32_t draws = EngineRand().State();
                const LayerBytes now = Snapshot(f.cur());
                EXPECT_NE(now, start);
                const LayerRecord& r = f.cur();
                const std::size_t n = static_cast<std::size_t>(r.nWidth) * r.nHeight;
                const Plaxon& e = *d.m_pImage;
                ASSERT_EQ(e.nWorkMaskSize, n);
                const std::vector<std::uint8_t> mask(e.WorkMask, e.WorkMask + n);
                std::vector<float> fieldNow;
                if (c.filter != kConfetti) fieldNow.assign(d.m_pfWork, d.m_pfWork + n);
                const int p0 = d.m_nFilterParam[0], p1 = d.m_nFilterParam[1], p2 = d.m_nFilterParam[2];

                // The plain sequence from the committed state.
                d.RestoreCommittedSnapshot(false, layer);
                ASSERT_EQ(Snapshot(f.cur()), start);
                EngineRand().Seed(91);
                ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
                std::vector<float> field(n, 0.0f);
                std::vector<int> grey(n, 0);
                Plaxon& engine = *d.m_pImage;
                switch (c.filter) {
                    case kOil:
                        ASSERT_TRUE(engine.ComputeDirectionField(d.m_Layers, layer, field.data()));
                        d.RestoreCommittedSnapshot(false, layer);
                        ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
                        engine.ConvolveLayer(d.m_Layers, layer, 1, edge, 3, grey.data());
                        engine.BuildThresholdMask(d.m_Layers, layer, grey.data(), 0);
                        d.RestoreCommittedSnapshot(false, layer);
                        ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
                        engine.FilterOilPaint(d.m_Layers, layer, field.data(), p0);
                        break;
                    case kConfetti: {
                        const int k[9] = {-1, -1, -1, -1, p0, -1, -1, -1, -1};
                        engine.ConvolveLayer(d.m_Layers, layer, 1, k, 3, grey.data());
                        engine.BuildThresholdMask(d.m_Layers, layer, grey.data(), 0);
                        engine.FilterStamp(d.m_Layers, layer, p1, p2);
                        break;
                    }
                    case kLines:
                        engine.ConvolveLayer(d.m_Layers, layer, 1, edge, 3, grey.data());
                        ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
                        ASSERT_TRUE(engine.ComputeDirectionField(d.m_Layers, layer, field.data()));
                        engine.BuildThresholdMask(d.m_Layers, layer, grey.data(), 0);
                        engine.FilterLineColoring(d.m_Layers, layer, field.data(), v.p1, p1);
                        break;
                }
                ASSERT_TRUE(d.StoreWorkImageInSelection(layer, true));
                EXPECT_EQ(Snapshot(f.cur()), now);
                EXPECT_EQ(EngineRand().State(), draws);
                ASSERT_EQ(e.nWorkMaskSize, n);
                EXPECT_EQ(std::vector<std::uint8_t>(e.WorkMask, e.WorkMask + n), mask);
                if (c.filter != kConfetti) {
                    EXPECT_EQ(field, fieldNow);
                }

                // The step goes back to the start and forward to the result.
                const int pos = d.m_nUndoPos;
                d.PushUndo(c.name, kUndoPixels, layer);
                ASSERT_EQ(d.m_nUndoPos, pos + 1);
                d.OnEditUndo();
                EXPECT_EQ(d.m_nUndoPos, pos);
                EXPECT_EQ(Snapshot(f.cur()), start);
                d.OnEditRedo();
                EXPECT_EQ(Snapshot(f.cur()), now);
            }
        }
    }
}

// The paper gives the bytes of the preparation it once ran (direction field, edge pass and threshold mask,
// none of which it reads), with and without a selection, and draws the same numbers.
TEST(FilterCommands, HanjiPaperMatchesItsFormerPreparation) {
    const int edge[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "selection " << selected);
        FilterFixture f;
        CDornDoc& d = f.d();
        const int layer = d.m_nCurLayer;
        if (selected) {
            const LayerRecord& r = f.cur();
            LayerTable& t = d.m_Layers;
            ASSERT_NE(t.pSelMask, nullptr);
            for (int y = 0; y < r.nHeight; ++y)
                for (int x = 0; x < r.nWidth; ++x) t.pSelMask[y * t.nSelW + x] = (x + 2 * y) % 7 < 4 ? 1 : 0;
            d.m_bSelection = 1;
        }
        const LayerBytes start = Snapshot(f.cur());
        EngineRand().Seed(77);
        ASSERT_TRUE(d.ApplyHanjiPaper(1, 0));
        const std::uint32_t draws = EngineRand().State();
        const LayerBytes now = Snapshot(f.cur());
        EXPECT_NE(now, start);
        d.RestoreCommittedSnapshot(false, layer);
        ASSERT_EQ(Snapshot(f.cur()), start);
        ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
        const LayerRecord& r = f.cur();
        {
            std::vector<float> field(static_cast<std::size_t>(r.nWidth) * r.nHeight);
            ASSERT_TRUE(d.m_pImage->ComputeDirectionField(d.m_Layers, layer, field.data()));
        }
        d.RestoreCommittedSnapshot(false, layer);
        ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
        std::vector<int> grey(static_cast<std::size_t>(r.nWidth) * r.nHeight);
        d.m_pImage->ConvolveLayer(d.m_Layers, layer, 1, edge, 3, grey.data());
        d.m_pImage->BuildThresholdMask(d.m_Layers, layer, grey.data(), 0);
        d.RestoreCommittedSnapshot(false, layer);
        ASSERT_TRUE(d.LoadLayerToWorkImage(layer));
        EngineRand().Seed(77);
        d.m_pImage->FilterHanjiPaper(d.m_Layers, layer);
        EXPECT_EQ(EngineRand().State(), draws);
        ASSERT_TRUE(d.StoreWorkImageInSelection(layer, true));
        EXPECT_EQ(Snapshot(f.cur()), now);
    }
}

// The plain threshold of the pattern at `level`: brighter than the level becomes black.
std::vector<std::uint8_t> ThresholdOf(const LayerBytes& b, const LayerRecord& r, int level) {
    std::vector<std::uint8_t> out = b.bits;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            std::uint8_t* p =
                out.data() + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
            const int grey = (p[0] + p[1] + p[2]) / 3;
            p[0] = p[1] = p[2] = grey > level ? 0 : 255;
        }
    return out;
}

TEST(FilterCommands, BlackAndWhiteRunsOnEveryLayerWithoutPilingUpPreviews) {
    FilterFixture f(3);
    const std::vector<int> chain = Chain(f.d());
    ASSERT_EQ(chain.size(), 3u);
    std::vector<LayerBytes> before;
    for (int s : chain) before.push_back(Snapshot(f.rec(s)));
    const int pos = f.d().m_nUndoPos;
    std::string dialogName, dialogMethod;
    f.host.filterDialog = [&](CDornDoc& doc, std::string_view name, std::string_view method) {
        dialogName = std::string(name);
        dialogMethod = std::string(method);
        EXPECT_FALSE(f.host.filterListEnabled);
        // Two previews: the second must start again from the committed pixels on every layer.
        doc.RestoreCommittedSnapshot(true, doc.m_nCurLayer);
        EXPECT_TRUE(doc.ApplyThreshold(10, 2));
        doc.RestoreCommittedSnapshot(true, doc.m_nCurLayer);
        f.host.Clear();
        EXPECT_TRUE(doc.ApplyThreshold(150, 2));
        // A repaint after each layer: the current one's keeps the layers around it.
        EXPECT_EQ(f.host.Count("InvalidateView"), 2);
        EXPECT_EQ(f.host.Count("UpdateAllViews 1026"), 1);
        return kIdOk;
    };
    f.d().OnConvertToBinary();
    EXPECT_EQ(dialogName, "임계치변환");
    EXPECT_EQ(dialogMethod, "FS 디더링");
    EXPECT_TRUE(f.host.filterListEnabled);
    EXPECT_EQ(f.host.values.m_nCurTool, 1440);
    EXPECT_EQ(f.d().m_nFilterParam[1], 150);
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const LayerRecord& r = f.rec(chain[k]);
        EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), ThresholdOf(before[k], r, 150)) << "layer " << chain[k];
    }
    ASSERT_EQ(f.d().m_nUndoPos, pos + 1);
    EXPECT_EQ(RecordName(f.d(), pos + 1), "임계치변환");
    // Undo brings back every layer, not only the current one.
    f.d().OnEditUndo();
    for (std::size_t k = 0; k < chain.size(); ++k) EXPECT_EQ(Snapshot(f.rec(chain[k])), before[k]);
}

TEST(FilterCommands, CancellingBlackAndWhiteRestoresEveryLayer) {
    for (int method : {0, 1, 2}) {
        FilterFixture f(3);
        const std::vector<int> chain = Chain(f.d());
        // A text layer in the chain keeps its coverage bytes.
        f.rec(chain[1]).nKind = kLayerText;
        std::vector<LayerBytes> before;
        for (int s : chain) before.push_back(Snapshot(f.rec(s)));
        const int pos = f.d().m_nUndoPos;
        bool changed = false;
        f.host.filterDialog = [&](CDornDoc& doc, std::string_view, std::string_view) {
            EXPECT_TRUE(doc.ApplyThreshold(128, method));
            changed = Snapshot(f.rec(chain[0])) != before[0] && Snapshot(f.rec(chain[2])) != before[2];
            EXPECT_EQ(Snapshot(f.rec(chain[1])), before[1]);
            return kIdCancel;
        };
        f.d().OnConvertToBinary();
        EXPECT_TRUE(changed) << method;
        EXPECT_EQ(f.d().m_nUndoPos, pos);
        for (std::size_t k = 0; k < chain.size(); ++k)
            EXPECT_EQ(Snapshot(f.rec(chain[k])), before[k]) << method;
        EXPECT_EQ(f.host.values.m_nCurTool, method == 0 ? 1435 : method == 1 ? 1436 : 1440);
    }
}

// Cancel gives back the layers as they were when the dialog opened, also a layer changed since the last
// history step.
TEST(FilterCommands, CancellingBlackAndWhiteKeepsUnrecordedChangesOfOtherLayers) {
    FilterFixture f(2);
    const std::vector<int> chain = Chain(f.d());
    const int other = chain[0] == f.d().m_nCurLayer ? chain[1] : chain[0];
    PaintPattern(f.rec(other), 5);  // not recorded
    const LayerBytes atOpen = Snapshot(f.rec(other));
    f.host.filterDialog = [&](CDornDoc& doc, std::string_view, std::string_view) {
        EXPECT_TRUE(doc.ApplyThreshold(100, 1));
        return kIdCancel;
    };
    f.d().OnConvertToBinary();
    EXPECT_EQ(Snapshot(f.rec(other)), atOpen);
}

TEST(FilterCommands, ToggleCaptionSwitchesBetweenTwoCharacters) {
    FilterFixture f;
    f.host.toggleCaption = u"\u00A1";
    f.d().OnToggleOptionCaption();
    EXPECT_EQ(f.host.toggleCaption, u"\u0001");
    f.d().OnToggleOptionCaption();
    EXPECT_EQ(f.host.toggleCaption, u"\u00A1");
    f.host.toggleCaption = u"x";
    f.d().OnToggleOptionCaption();
    EXPECT_EQ(f.host.toggleCaption, u"\u00A1");
}

TEST(FocusStacking, SharpnessGridIsTheEnginesGridOfTheCurrentLayer) {
    FilterFixture f(1, 24, 16);
    f.d().ComputeSharpnessGrid();
    float expected[64] = {};
    f.d().m_pImage->GridBrightnessSums(f.d().m_Layers, f.d().m_nCurLayer, expected);
    float total = 0;
    for (int k = 0; k < 64; ++k) {
        EXPECT_FLOAT_EQ(f.d().m_fFocus[k], expected[k]) << k;
        total += expected[k];
    }
    EXPECT_GT(total, 0.0f);
}

TEST(FocusStacking, SharpestBlocksComeFromTheirDocuments) {
    // 17 x 18: blocks of 2 rows of 6 bytes; the last 2 rows and 4 bytes of each row are left over.
    constexpr int kW = 17, kH = 18;
    std::vector<std::unique_ptr<DocFixture>> sources;
    std::vector<CDornDoc*> docs;
    for (int k = 0; k < 64; ++k) {
        const bool odd = k == 9;  // a document of another size gives no block
        sources.push_back(std::make_unique<DocFixture>(odd ? kW - 5 : kW, odd ? kH - 6 : kH, 1));
        LayerRecord& r = sources.back()->rec(0);
        std::memset(r.pBits, k + 1, static_cast<std::size_t>(r.nBitsSize));
        docs.push_back(&sources.back()->d());
    }
    docs[10] = nullptr;
    DocFixture target(kW, kH, 1);
    LayerRecord& r = target.rec(0);
    std::memset(r.pBits, 200, static_cast<std::size_t>(r.nBitsSize));
    std::memset(r.pTrans, 7, static_cast<std::size_t>(r.nPlaneSize));
    target.d().CopySharpestBlocks(docs);
    const int h = kH / 8, b = r.nRowSize / 8;
    ASSERT_EQ(h, 2);
    ASSERT_EQ(b, 6);
    for (int row = 0; row < kH; ++row) {
        for (int byte = 0; byte < r.nRowSize; ++byte) {
            const int i = row / h, j = byte / b;
            int want = 200;
            if (i < 8 && j < 8 && i * 8 + j != 9 && i * 8 + j != 10) want = i * 8 + j + 1;
            ASSERT_EQ(r.pBits[static_cast<std::size_t>(row) * r.nRowSize + byte], want) << row << "," << byte;
        }
    }
    for (int k = 0; k < r.nPlaneSize; ++k) ASSERT_EQ(r.pTrans[k], 255);
}

}  // namespace

// Every filter on a uniform picture, rim (first and last row and column) against the inside: the three
// convolutions with the border flag paint the rim black; the raindrops shade their drops, which near the
// rim gives shades the inside may not hold, but never a black pixel; every other filter gives a rim pixel
// only a colour that it also gives some inside pixel, so no rim takes the colour read outside the layer
// (black: the engine's background).
TEST(FilterCommands, RimOfAUniformPictureFollowsTheInside) {
    constexpr int kW = 64, kH = 40;
    constexpr int kBlack = 0;
    const std::vector<std::string> blackRim = {"강조", "윤곽선", "엠보스"};
    for (const CDornDoc::FilterCommand& c : CDornDoc::FilterCommands()) {
        SCOPED_TRACE(std::string(c.name));
        FilterFixture f(1, kW, kH);
        LayerRecord& r = f.cur();
        const auto pixel = [&](int x, int y) {
            return r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
        };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                std::uint8_t* p = pixel(x, y);
                p[0] = 60, p[1] = 140, p[2] = 200;
            }
        f.d().PushUndo("칠", kUndoPixels, -1);
        EngineRand() = Rand15();
        const FilterParams v = DefaultFilterParams(FindFilterParamSet(c.name));
        ASSERT_TRUE(c.run(f.d(), v.p1, v.p2, v.p3));
        const auto colour = [&](int x, int y) {
            const std::uint8_t* p = pixel(x, y);
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        std::vector<int> inside;
        for (int y = 1; y < kH - 1; ++y)
            for (int x = 1; x < kW - 1; ++x) inside.push_back(colour(x, y));
        std::vector<std::pair<int, int>> rim;
        for (int x = 0; x < kW; ++x) rim.insert(rim.end(), {{x, 0}, {x, kH - 1}});
        for (int y = 1; y < kH - 1; ++y) rim.insert(rim.end(), {{0, y}, {kW - 1, y}});
        const bool black = std::find(blackRim.begin(), blackRim.end(), c.name) != blackRim.end();
        for (const auto& [x, y] : rim) {
            const int got = colour(x, y);
            if (black) {
                EXPECT_EQ(got, kBlack) << x << "," << y;
            } else if (c.name == "빗방울") {
                EXPECT_NE(got, kBlack) << x << "," << y;
            } else {
                EXPECT_NE(std::find(inside.begin(), inside.end(), got), inside.end())
                    << x << "," << y << " colour " << std::hex << got;
            }
        }
    }
}

// Esc during a filter on a picture of many bands: the filter stops, every byte the document holds (layer,
// work image, committed snapshot, selection) is as before, no step is recorded, no message is shown and
// nothing is marked modified. The next run, not stopped, gives the same bytes as a run never asked to stop.
// Esc comes in the first step of the filter, and at the eighth report, in the step after it (the direction
// field, the masks) where the filter has one.
TEST(FilterCommands, AFilterStoppedByEscLeavesTheDocumentAsItWas) {
    const auto filters = CDornDoc::FilterCommands();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const CDornDoc::FilterCommand& c = filters[i];
        SCOPED_TRACE(std::string(c.name));
        for (const int reports : {1, 7})
            for (bool withSelection : {false, true}) {
                SCOPED_TRACE(reports);
                FilterFixture f(1, 37, 1100);
                LayerRecord& r = f.cur();
                LayerTable& t = f.d().m_Layers;
                if (withSelection) {
                    ASSERT_NE(t.pSelMask, nullptr);
                    for (int y = 0; y < r.nHeight; ++y)
                        for (int x = 0; x < r.nWidth; ++x) t.pSelMask[y * t.nSelW + x] = (x + y / 7) % 3 != 0;
                    f.d().m_bSelection = 1;
                }
                // The work image follows the committed layer, as after any finished command.
                ASSERT_TRUE(f.d().LoadLayerToWorkImage(f.d().m_nCurLayer));
                const LayerBytes before = Snapshot(r);
                const std::vector<std::uint8_t> work = Bytes(t.pWorkBits, t.nWorkSize);
                const std::vector<std::uint8_t> workTrans = Bytes(t.pWorkTrans, r.nPlaneSize);
                const LayerBytes snapA = Snapshot(f.d().m_SnapA.rec[f.d().m_nCurLayer]);
                const std::vector<std::uint8_t> mask =
                    Bytes(t.pSelMask, static_cast<std::int64_t>(t.nSelW) * t.nSelH);
                const int pos = f.d().m_nUndoPos;
                const bool modified = f.d().IsModified();
                f.host.progress.stopAfterReports = reports;
                bool ran = true;
                RunThroughDialog(f, static_cast<int>(i), kIdOk, &ran);
                // A filter of fewer reports ran to its end before the late Esc.
                if (reports > 1 && !f.d().m_bFilterStopped) continue;
                EXPECT_TRUE(f.d().m_bFilterStopped);
                EXPECT_FALSE(ran);
                EXPECT_FALSE(f.d().m_pImage->bStopped);
                EXPECT_FALSE(f.host.progress.StopRequested());
                EXPECT_TRUE(Snapshot(f.cur()) == before);
                EXPECT_TRUE(Bytes(t.pWorkBits, t.nWorkSize) == work);
                EXPECT_TRUE(Bytes(t.pWorkTrans, r.nPlaneSize) == workTrans);
                EXPECT_TRUE(Snapshot(f.d().m_SnapA.rec[f.d().m_nCurLayer]) == snapA);
                EXPECT_TRUE(Bytes(t.pSelMask, static_cast<std::int64_t>(t.nSelW) * t.nSelH) == mask);
                EXPECT_EQ(f.d().m_nUndoPos, pos);
                EXPECT_EQ(f.d().IsModified(), modified);
                EXPECT_TRUE(f.host.messages.empty());

                // Not stopped: the same bytes as in a document that was never asked to stop.
                const std::uint32_t seed = EngineRand().State();
                f.host.progress.stopAfterReports = -1;
                EngineRand().Seed(seed);
                RunThroughDialog(f, static_cast<int>(i), kIdOk, &ran);
                EXPECT_TRUE(ran);
                EXPECT_FALSE(f.d().m_bFilterStopped);
                EXPECT_EQ(f.d().m_nUndoPos, pos + 1);
                FilterFixture g(1, 37, 1100);
                if (withSelection) {
                    std::copy(mask.begin(), mask.end(), g.d().m_Layers.pSelMask);
                    g.d().m_bSelection = 1;
                }
                EngineRand().Seed(seed);
                RunThroughDialog(g, static_cast<int>(i), kIdOk);
                EXPECT_TRUE(Snapshot(f.cur()) == Snapshot(g.cur()));
            }
    }
}

// Esc during black and white on two layers of many bands, by each method, in the first layer and in the
// second: every layer, the work image, the committed snapshots and the selection are as before and nothing
// is recorded; run again without Esc it gives the bytes of a document never asked to stop.
TEST(FilterCommands, BlackAndWhiteStoppedByEscLeavesTheDocumentAsItWas) {
    for (const int method : {0, 1, 2})
        for (const bool withSelection : {false, true})
            for (const int reports : {1, 7}) {
                SCOPED_TRACE(testing::Message() << "method " << method << " selection " << withSelection
                                                << " reports " << reports);
                auto make = [&](FilterFixture& f) {
                    LayerTable& t = f.d().m_Layers;
                    if (withSelection) {
                        ASSERT_NE(t.pSelMask, nullptr);
                        for (int y = 0; y < t.nSelH; ++y)
                            for (int x = 0; x < t.nSelW; ++x)
                                t.pSelMask[y * t.nSelW + x] = (x + y / 7) % 3 != 0;
                        f.d().m_bSelection = 1;
                    }
                    ASSERT_TRUE(f.d().LoadLayerToWorkImage(f.d().m_nCurLayer));
                };
                auto run = [&](FilterFixture& f) {
                    f.host.filterDialog = [&, method](CDornDoc& doc, std::string_view, std::string_view) {
                        doc.ApplyFilterByName("임계치변환", 128, 0, 0, method);
                        return kIdOk;
                    };
                    f.d().OnConvertToBinary();
                };
                FilterFixture f(2, 37, 1100);
                make(f);
                const DocState before = StateOf(f.d());
                f.host.progress.stopAfterReports = reports;
                run(f);
                EXPECT_TRUE(f.d().m_bFilterStopped);
                EXPECT_FALSE(f.d().m_pImage->bStopped);
                EXPECT_FALSE(f.host.progress.StopRequested());
                EXPECT_TRUE(StateOf(f.d()) == before);
                EXPECT_TRUE(f.host.messages.empty());

                f.host.progress.stopAfterReports = -1;
                run(f);
                EXPECT_FALSE(f.d().m_bFilterStopped);
                EXPECT_EQ(f.d().m_nUndoPos, before.undoPos + 1);
                FilterFixture g(2, 37, 1100);
                make(g);
                run(g);
                EXPECT_FALSE(PictureOf(f.d()) == before.picture);
                EXPECT_TRUE(PictureOf(f.d()) == PictureOf(g.d()));
            }
}
