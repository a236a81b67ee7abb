// Helpers of the document command tests: a fake host whose dialogs run a script, pixel access on layers
// of a true-colour canvas, and a whole-document picture to compare states by.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/document/doc_fixture.h"

// A fake host whose RunDialog runs `dialog` (Cancel when none) and records the dialogs asked for.
class DialogHost : public FakeHost {
  public:
    std::function<int(CDornDoc&, DocumentDialogRequest&)> dialog;
    std::vector<int> dialogs;
    int RunDialog(CDornDoc& doc, DocumentDialogRequest& request) override {
        dialogs.push_back(request.dialog);
        return dialog ? dialog(doc, request) : kIdCancel;
    }
};

// A document on a DialogHost with a white width x height picture of `layers` layers.
struct CmdFixture {
    DialogHost host;
    std::unique_ptr<CDornDoc> doc;

    explicit CmdFixture(int width = 4, int height = 3, int layers = 1, int bpp = 24) {
        doc = std::make_unique<CDornDoc>(&host);
        EXPECT_TRUE(doc->CreateBlankImage(width, height, bpp, 0));
        for (int i = 1; i < layers; ++i) EXPECT_TRUE(doc->AddLayer(doc->LastLayer()));
        host.Clear();
    }
    CDornDoc& d() { return *doc; }
    LayerRecord& rec(int slot) { return doc->m_Layers.rec[slot]; }

    // Pixel (x, y) of a 24-bit layer as 0xRRGGBB; rows in buffer order.
    std::uint32_t Px(int slot, int x, int y) {
        const LayerRecord& r = rec(slot);
        const std::uint8_t* p =
            r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
        return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
    void SetPx(int slot, int x, int y, std::uint32_t rgb) {
        LayerRecord& r = rec(slot);
        MarkLayerWritten(r);
        std::uint8_t* p =
            r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
        p[0] = static_cast<std::uint8_t>(rgb);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
    int Alpha(int slot, int x, int y) {
        const LayerRecord& r = rec(slot);
        return r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x];
    }
    void SetAlpha(int slot, int x, int y, int a) {
        LayerRecord& r = rec(slot);
        MarkLayerWritten(r);
        r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x] = static_cast<std::uint8_t>(a);
    }
    // Every pixel gets Id(x, y) and full opacity.
    void FillDistinct(int slot, int salt = 0) {
        for (int y = 0; y < rec(slot).nHeight; ++y)
            for (int x = 0; x < rec(slot).nWidth; ++x) {
                SetPx(slot, x, y, Id(x, y, salt));
                SetAlpha(slot, x, y, 255);
            }
    }
    static std::uint32_t Id(int x, int y, int salt = 0) {
        return static_cast<std::uint32_t>(((x * 7 + y * 3 + salt) & 0xFF) << 16 | (y & 0xFF) << 8 |
                                          (x & 0xFF));
    }
    // Records the current state as a step, so undo comes back to it.
    void Commit() { doc->PushUndo("setup", kUndoPixels, -1); }
    // Makes `slot` a text layer of canvas size with `text`.
    void MakeText(int slot, const std::u16string& text) {
        CDornDoc::NewLayerParams p;
        p.bpp = doc->m_Layers.nBpp;
        p.slot = slot;
        p.width = doc->m_Layers.nWidth;
        p.height = doc->m_Layers.nHeight;
        p.canvasWidth = doc->m_Layers.nWidth;
        p.canvasHeight = doc->m_Layers.nHeight;
        p.kind = kLayerText;
        ASSERT_TRUE(doc->CreateLayer(p));
        LayerRecord& r = rec(slot);
        r.nTextBytes = static_cast<std::int32_t>(text.size() + 1);
        r.pText = AllocLayerBufferFilled(2 * static_cast<std::size_t>(r.nTextBytes), 0);
        std::memcpy(r.pText, text.data(), 2 * text.size());
    }
    std::u16string TextOf(int slot) {
        const LayerRecord& r = rec(slot);
        if (!r.pText || r.nTextBytes <= 0) return {};
        return std::u16string(reinterpret_cast<const char16_t*>(r.pText));
    }
};

// The whole visible state of a document: canvas, and for every chain layer its geometry and bytes.
struct DocPicture {
    int width = 0, height = 0, bpp = 0;
    std::vector<std::vector<std::uint8_t>> layers;
    std::vector<std::vector<int>> geometry;
    bool operator==(const DocPicture&) const = default;
};

inline DocPicture PictureOf(const CDornDoc& d) {
    DocPicture p{d.m_Layers.nWidth, d.m_Layers.nHeight, d.m_Layers.nBpp, {}, {}};
    for (int s : Chain(d)) {
        const LayerRecord& r = d.m_Layers.rec[s];
        std::vector<std::uint8_t> bytes = Bytes(r.pBits, r.nBitsSize);
        const std::vector<std::uint8_t> alpha = Bytes(r.pTrans, r.nPlaneSize);
        bytes.insert(bytes.end(), alpha.begin(), alpha.end());
        p.layers.push_back(std::move(bytes));
        p.geometry.push_back({s, r.x, r.y, r.nWidth, r.nHeight, r.nKind});
    }
    return p;
}

// Everything a command stopped by the user must leave as it was: the picture, the work image, snapshot A
// of every chain layer and its palette, the selection, the history position and the modified marks.
struct DocState {
    DocPicture picture;
    std::vector<std::uint8_t> work, workTrans, mask, palette;
    std::vector<std::vector<std::uint8_t>> snapA;
    int undoPos = 0, selection = 0;
    bool modified = false, docModified = false;
    bool operator==(const DocState&) const = default;
};

inline DocState StateOf(const CDornDoc& d) {
    DocState s;
    const LayerTable& t = d.m_Layers;
    s.picture = PictureOf(d);
    s.work = Bytes(t.pWorkBits, t.nWorkSize);
    s.workTrans = Bytes(t.pWorkTrans, d.m_nWorkPlaneSize);
    s.mask = Bytes(t.pSelMask, static_cast<std::int64_t>(t.nSelW) * t.nSelH);
    if (t.pPalette && t.nPalColors > 0)
        s.palette = Bytes(reinterpret_cast<const std::uint8_t*>(t.pPalette),
                          static_cast<std::int64_t>(t.nPalColors) * 4);
    for (int slot : Chain(d)) {
        const LayerRecord& a = d.m_SnapA.rec[slot];
        std::vector<std::uint8_t> bytes = Bytes(a.pBits, a.nBitsSize);
        const std::vector<std::uint8_t> alpha = Bytes(a.pTrans, a.nPlaneSize);
        bytes.insert(bytes.end(), alpha.begin(), alpha.end());
        s.snapA.push_back(std::move(bytes));
    }
    s.undoPos = d.m_nUndoPos;
    s.selection = d.m_bSelection;
    s.modified = d.IsModified();
    s.docModified = d.m_bDocModified != 0;
    return s;
}
