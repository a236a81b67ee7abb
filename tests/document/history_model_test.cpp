// Model-based check of the history: random sequences of editing steps, undos and redos, with the full
// expected state of the document recorded at every history position; every undo and redo, and a walk
// over every position at the end, must give that state back byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

// A copy of one layer, taken by value, so later edits made in place in the document's buffers
// cannot alter a state already recorded.
struct SlotState {
    std::array<std::uint8_t, kStoredLayerRecordSize> stored;
    std::vector<std::uint8_t> bits, trans, shadow, text;
    bool operator==(const SlotState&) const = default;
};

// The slots are keyed by slot number, so walking the map follows the slots and not the order of
// the chain.
struct DocState {
    std::array<std::uint8_t, kStoredCanvasHeaderSize> header;
    std::vector<std::uint8_t> palette;
    int head = -1;
    int current = -1;
    std::map<int, SlotState> slots;  // the layers of the chain
    bool operator==(const DocState&) const = default;
};

DocState Capture(const CDornDoc& doc) {
    DocState s;
    s.header = StoreCanvasHeader(doc.m_Layers);
    // Twelve bytes are zeroed in the copy alone; the document's own header is untouched.
    std::fill(s.header.begin() + 236, s.header.begin() + 248, 0);  // the work image is not state
    const LayerTable& t = doc.m_Layers;
    if (t.nPalColors > 0 && t.pPalette)
        s.palette = Bytes(reinterpret_cast<const std::uint8_t*>(t.pPalette), 4 * t.nPalColors);
    s.head = doc.m_nHeadLayer;
    s.current = doc.m_nCurLayer;
    // Slots outside the chain are left out, so whatever a deleted layer leaves in its slot cannot
    // cause a mismatch.
    for (int i : Chain(doc)) {
        const LayerRecord& r = t.rec[i];
        SlotState& l = s.slots[i];
        l.stored = StoreLayerRecord(r);
        l.bits = Bytes(r.pBits, r.nBitsSize);
        l.trans = Bytes(r.pTrans, r.nPlaneSize);
        l.shadow = Bytes(r.pShadow, r.nPlaneSize);
        // The text buffer is twice nTextBytes long: three characters give nTextBytes 6 and 12
        // bytes here. A null pointer gives an empty vector whatever the count says.
        l.text = Bytes(r.pText, r.pText ? 2 * r.nTextBytes : 0);
    }
    return s;
}

// Says which part differs, so a failure points at the fault.
::testing::AssertionResult SameState(const DocState& want, const DocState& got) {
    if (want == got) return ::testing::AssertionSuccess();
    auto fail = ::testing::AssertionFailure();
    if (want.header != got.header) fail << "canvas header differs; ";
    if (want.palette != got.palette) fail << "palette differs; ";
    if (want.head != got.head) fail << "head " << want.head << " != " << got.head << "; ";
    if (want.current != got.current) fail << "current " << want.current << " != " << got.current << "; ";
    for (const auto& [slot, w] : want.slots) {
        auto it = got.slots.find(slot);
        if (it == got.slots.end()) {
            fail << "slot " << slot << " missing; ";
            continue;
        }
        const SlotState& g = it->second;
        if (w.stored != g.stored) fail << "slot " << slot << " fields; ";
        if (w.bits != g.bits) fail << "slot " << slot << " pixels; ";
        if (w.trans != g.trans) fail << "slot " << slot << " alpha; ";
        if (w.shadow != g.shadow) fail << "slot " << slot << " shadow; ";
        if (w.text != g.text) fail << "slot " << slot << " text; ";
    }
    // The loop above walks the wanted slots, so a layer present just in the actual state would go
    // unnoticed without this second pass.
    for (const auto& [slot, g] : got.slots)
        if (!want.slots.count(slot)) fail << "extra slot " << slot << "; ";
    return fail;
}

// Drives a real document and keeps beside it the state each history position should have. Step
// makes one random move. After a push it records the new state in expected_; after an undo or
// redo, Check compares the document with the entry recorded for the position reached.
class Model {
  public:
    explicit Model(unsigned seed) : rng_(seed), f_(6, 4, 1) {
        // A push under this name restarts the history at position 0, so the state captured next
        // belongs at index 0 of expected_.
        f_.d().PushUndo("Opening....", kUndoPixels, -1);
        expected_.push_back(Capture(f_.d()));
    }

    CDornDoc& doc() { return f_.d(); }
    // Gives 0 to n - 1; n must be above zero. The generator's output is fixed by the C++ standard
    // and the remainder is plain arithmetic, so a seed draws the same numbers with any library,
    // which a standard distribution would not promise.
    int Rand(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    void Step() {
        // Of the 19 values, eleven lead to edits that can push, three undo and two redo, so the
        // history tends to grow to its limit and the fold gets exercised.
        const int op = Rand(19);
        log_ += std::to_string(op) + "@" + std::to_string(doc().m_nUndoPos) + " ";
        if (log_.size() > 400) log_.erase(0, log_.size() - 400);
        doc().m_bRecompose = 0;  // set by every push: tells whether the step pushed
        f_.host.messages.clear();
        // Read before the step because at the limit a push leaves the position where it was, and
        // the fold could not be told from the position afterwards.
        const int before = doc().m_nUndoPos;
        switch (op) {
            case 0:
            case 1:
            case 2:
                Paint();
                break;
            case 3:
                doc().OnAddLayer();
                break;
            case 4:
                doc().OnDeleteLayer();
                break;
            case 5:
                MoveUp();
                break;
            case 6:
                Attribute();
                break;
            case 7:
                ResizeCanvas();
                break;
            case 8:
                Flatten();
                break;
            case 9:
                MakeText();
                break;
            case 10:
                doc().SelectLayer(Chain(doc())[Rand(static_cast<int>(Chain(doc()).size()))]);
                break;
            case 11:
                EveryLayer();
                break;
            case 12:
                doc().AddMeasureLayer();  // commits to snapshot A itself and pushes nothing
                break;
            case 13:
            case 14:
            case 15:
                // Undo, redo and the stray change return from Step directly: they are not pushes,
                // and the bookkeeping below must not record a state for them.
                Undo();
                return;
            case 16:
                StrayChange();
                return;
            default:
                Redo();
                return;
        }
        // A new selection or a measure layer changes the document but no recorded state. The next
        // real move through the history must therefore drop it, while the next push takes it in.
        if (!doc().m_bRecompose) return;
        // A push: the oldest step folds away at the limit, and every redo beyond is dropped.
        for (const std::string& m : f_.host.messages) ASSERT_EQ(m.find("작업내역"), std::string::npos) << m;
        // Positions 0 and 1 survive the fold and the state at 2 goes. With 20 records and before
        // at 19, the 20 entries become 19, old position 3 is now 2, and the push below fills index
        // 19 again.
        if (before == kUndoRecords - 1) expected_.erase(expected_.begin() + 2);
        ASSERT_EQ(doc().m_nUndoPos, std::min(before + 1, kUndoRecords - 1));
        // Cuts off the states that could have been redone. After undoing from 5 to 3, a push lands
        // on 4: entries 0 to 3 stay and the new state becomes entry 4.
        expected_.resize(static_cast<std::size_t>(doc().m_nUndoPos));
        expected_.push_back(Capture(doc()));
        ASSERT_EQ(doc().m_nUndoTop, doc().m_nUndoPos);
        ExpectChainInvariants(doc());
    }

    void Undo() {
        // Check fails on any message, so those of earlier steps have to go first.
        f_.host.messages.clear();
        const int pos = doc().m_nUndoPos;
        doc().OnEditUndo();
        ASSERT_EQ(doc().m_nUndoPos, pos > 0 ? pos - 1 : pos);
        if (pos > 0) Check();  // at 0 nothing happens, and unrecorded changes stay
    }

    void Redo() {
        f_.host.messages.clear();
        const int pos = doc().m_nUndoPos;
        // Decided before the call, since the redo itself changes the position.
        const bool moves = pos < doc().m_nUndoTop;
        doc().OnEditRedo();
        ASSERT_EQ(doc().m_nUndoPos, moves ? pos + 1 : pos);
        if (moves) Check();
    }

    // After a move through the history the document is exactly the recorded state.
    void Check() {
        const int pos = doc().m_nUndoPos;
        ASSERT_LT(static_cast<std::size_t>(pos), expected_.size());
        ASSERT_TRUE(SameState(expected_[static_cast<std::size_t>(pos)], Capture(doc())))
            << "position " << pos;
        ExpectChainInvariants(doc());
        // The streamed front() is evaluated just when the assertion fails, so it is not called on
        // an empty list.
        ASSERT_TRUE(f_.host.messages.empty()) << f_.host.messages.front();
    }

    void WalkEveryPosition() {
        while (doc().m_nUndoPos > 0) Undo();
        while (doc().m_nUndoPos < doc().m_nUndoTop) Redo();
        // Turns round in mid-history as well as at the ends. With fewer than six steps to undo,
        // the surplus calls stay at 0 and do no harm.
        for (int k = 0; k < 6; ++k) Undo();
        for (int k = 0; k < 3; ++k) Redo();
    }

    std::size_t Positions() const { return expected_.size(); }

  private:
    std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }

    void Paint() {
        const int cur = doc().m_nCurLayer;
        const bool text = f_.rec(cur).nKind == kLayerText;
        // Pixels and alpha go to the table's work buffers, but shadow goes straight into the
        // layer's record. Text layers get no pixel changes.
        auto op = [this, text](Plaxon&, LayerTable& t, int layer) {
            LayerRecord& r = t.rec[layer];
            // The mark comes before the first byte changes. The other in-place buffer writes in
            // this class keep that order; layers just built by CreateLayer are filled without it.
            MarkLayerWritten(r);
            for (int k = 0; k < 3; ++k) {
                const int i = Rand(r.nPlaneSize);
                if (!text) t.pWorkBits[Rand(r.nBitsSize)] = Byte();
                t.pWorkTrans[i] = Byte();
                r.pShadow[Rand(r.nPlaneSize)] = Byte();
            }
            return true;
        };
        doc().RunLayerCommand(1350, op, "그리기");
    }

    // A command that changes every layer but records only the current one (as a filter run on all
    // layers does): the history must still keep every layer's pixels.
    void EveryLayer() {
        for (int s : Chain(doc())) {
            LayerRecord& r = f_.rec(s);
            MarkLayerWritten(r);
            r.pTrans[Rand(r.nPlaneSize)] = Byte();
            r.pShadow[Rand(r.nPlaneSize)] = Byte();
        }
        doc().PushUndo("모든레이어", kUndoPixels, -1);
    }

    // Pixels changed without a history step (an unfinished preview): a later undo or redo drops them.
    void StrayChange() {
        LayerRecord& r = f_.rec(doc().m_nCurLayer);
        MarkLayerWritten(r);
        // XOR with a nonzero mask always changes the byte, whereas a random value could equal the
        // old one and test nothing.
        r.pTrans[Rand(r.nPlaneSize)] ^= 0x81;
        r.pShadow[Rand(r.nPlaneSize)] ^= 0x18;
    }

    // Swaps the current layer with the one above it by relinking. With chain 0, 1, 2 and layer 0
    // current, u is 1, below is -1 and above is 2; the head becomes 1 and the chain 1, 0, 2.
    void MoveUp() {
        CDornDoc& d = doc();
        const int c = d.m_nCurLayer;
        LayerRecord* r = d.m_Layers.rec;
        const int u = r[c].nNext;
        // The top layer has nothing above it, so no link changes and nothing is pushed.
        if (u == -1) return;
        // Both outer neighbours are read before any link is written, because the writes below
        // overwrite the fields they come from.
        const int below = r[c].nPrev;
        const int above = r[u].nNext;
        if (below == -1)
            d.m_nHeadLayer = u;
        else
            r[below].nNext = static_cast<std::int16_t>(u);
        r[u].nPrev = static_cast<std::int16_t>(below);
        r[u].nNext = static_cast<std::int16_t>(c);
        r[c].nPrev = static_cast<std::int16_t>(u);
        r[c].nNext = static_cast<std::int16_t>(above);
        if (above != -1) r[above].nPrev = static_cast<std::int16_t>(c);
        d.PushUndo("레이어순서", kUndoLayerOrder, c);
    }

    void Attribute() {
        LayerRecord& r = f_.rec(doc().m_nCurLayer);
        switch (Rand(4)) {
            case 0: {
                const std::u16string name = u"층" + std::u16string(1, static_cast<char16_t>(u'A' + Rand(26)));
                // Clears the whole field first; copying two characters over a longer name would
                // leave its tail behind.
                std::fill(std::begin(r.szName), std::end(r.szName), u'\0');
                std::copy(name.begin(), name.end(), r.szName);
                break;
            }
            case 1:
                // Gives 0 or a value from 2 to 9, never 1.
                r.nBlend = static_cast<std::uint8_t>(Rand(2) ? 0 : 2 + Rand(8));
                break;
            case 2:
                r.bVisible = r.bVisible ? 0 : 1;
                break;
            default:
                r.nTransparency = Byte();
                break;
        }
        // A draw may repeat the old value. The step is still pushed, so two neighbouring positions
        // can hold equal states.
        doc().PushUndo("속성", kUndoPixels, -1);
    }

    void ResizeCanvas() {
        CDornDoc& d = doc();
        // The canvas becomes 3 to 8 wide and 2 to 7 high.
        const int w = 3 + Rand(6), h = 2 + Rand(6);
        for (int s : Chain(d)) {
            LayerRecord& r = f_.rec(s);
            CDornDoc::NewLayerParams p;
            p.bpp = 24;
            p.slot = s;
            // Drawn for each layer, so a layer may be one column wider than the canvas and differ
            // in width from its neighbours.
            p.width = w + Rand(2);
            p.height = h;
            p.canvasWidth = w;
            p.canvasHeight = h;
            p.kind = r.nKind;
            const int textBytes = r.nTextBytes;
            // The text is copied out before CreateLayer, which rebuilds the slot without it, and
            // is put back in a new buffer below.
            std::vector<std::uint8_t> text = Bytes(r.pText, r.pText ? 2 * textBytes : 0);
            ASSERT_TRUE(d.CreateLayer(p));
            // The sizes are read again from the record here, as CreateLayer has just changed them.
            for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = r.nKind == kLayerText ? 0xFF : Byte();
            for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = Byte();
            if (!text.empty()) {
                r.nTextBytes = textBytes;
                r.pText = AllocLayerBuffer(text.size());
                std::copy(text.begin(), text.end(), r.pText);
            }
        }
        d.PushUndo("캔버스크기", kUndoCanvas, -1);
    }

    void Flatten() {
        CDornDoc& d = doc();
        // The chain is copied before the loop because each deletion relinks the layers.
        const std::vector<int> chain = Chain(d);
        if (chain.size() < 2 || f_.rec(chain[0]).nKind == kLayerText) return;
        // With false the deletion pushes no step of its own, so the whole flattening counts as the
        // single push below.
        for (std::size_t k = 1; k < chain.size(); ++k) ASSERT_TRUE(d.DeleteLayer(chain[k], false));
        LayerRecord& base = f_.rec(chain[0]);
        MarkLayerWritten(base);
        for (int i = 0; i < base.nBitsSize; ++i) base.pBits[i] = Byte();
        d.PushUndo("떡그림", kUndoFlattened, chain[0]);
    }

    void MakeText() {
        CDornDoc& d = doc();
        const int c = d.m_nCurLayer;
        // The bottom layer is not turned into text here, but MoveUp can still bring a text layer
        // down to it, which is why Flatten tests the kind of its base.
        if (c == d.m_nHeadLayer) return;
        LayerRecord& r = f_.rec(c);
        CDornDoc::NewLayerParams p;
        p.bpp = d.m_Layers.nBpp;
        p.slot = c;
        p.width = r.nWidth;
        p.height = r.nHeight;
        p.canvasWidth = d.m_Layers.nWidth;
        p.canvasHeight = d.m_Layers.nHeight;
        p.kind = kLayerText;
        p.alphaFill = Byte();
        ASSERT_TRUE(d.CreateLayer(p));
        const int chars = 1 + Rand(5);
        r.nTextBytes = 2 * chars;
        r.pText = AllocLayerBufferFilled(static_cast<std::size_t>(2 * r.nTextBytes), 0);
        // Letters go into the low bytes of 16-bit characters. Three characters fill bytes 0, 2 and
        // 4 of a 12-byte buffer; the rest stays zero and is compared too.
        for (int i = 0; i < 2 * chars; i += 2) r.pText[i] = static_cast<std::uint8_t>('a' + Rand(26));
        r.nFontSize = 10 + Rand(30);
        d.PushUndo("글자입력", kUndoTextEdited, c);
    }

    std::mt19937 rng_;
    DocFixture f_;
    // Indexed by history position. States beyond the current position stay after an undo, so a
    // redo can be checked against them until a push drops them.
    std::vector<DocState> expected_;
    std::string log_;
};

TEST(HistoryModel, EveryPositionGivesBackItsStateExactly) {
    int totalSteps = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Model m(seed);
        for (int step = 0; step < 300; ++step) {
            m.Step();
            // A failed ASSERT leaves just the helper it stands in, so the test has to ask for the
            // failure itself to stop the run.
            if (::testing::Test::HasFatalFailure()) return;
        }
        totalSteps += 300;
        m.WalkEveryPosition();
        if (::testing::Test::HasFatalFailure()) return;
        // Guards against a run that passes because hardly any step was recorded.
        EXPECT_GT(m.Positions(), 5u);
    }
    // Eight seeds of 300 steps make 2400; the bound catches a later cut in seeds or steps.
    EXPECT_GE(totalSteps, 2000);
}

}  // namespace
