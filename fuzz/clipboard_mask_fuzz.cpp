// Feeds arbitrary bytes as our own private clipboard formats: the packed bitmap and the selection-mask
// block beside it, pasted into a document. The first four bytes give the length of the mask block
// (little-endian), the rest of the input is split into the block and the bitmap.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "document/dorndoc.h"
#include "platform/core/clipboard.h"

namespace {
struct ActiveHost : DocumentHost {
    bool IsActiveDocument(const CDornDoc&) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t maskLength = std::min<std::size_t>(
        size - 4, data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24));
    const std::uint8_t* block = data + 4;
    ClipboardBitmap in;
    if (LoadClipMaskBlock(block, maskLength, in)) {
        if (in.mask.size() !=
            static_cast<std::size_t>(in.maskWidth) * static_cast<std::size_t>(in.maskHeight))
            std::abort();
        const std::vector<std::uint8_t> again = StoreClipMaskBlock(in);
        if (again.size() != maskLength || !std::equal(again.begin(), again.end(), block)) std::abort();
    } else if (!in.mask.empty() || in.maskWidth || in.maskHeight) {
        std::abort();
    }
    in.dib.assign(block + maskLength, data + size);

    MemoryClipboard clipboard;
    clipboard.PutBitmap(in);
    Clipboard* old = SetClipboard(&clipboard);
    {
        ActiveHost host;
        CDornDoc doc(&host);
        if (!doc.CreateBlankImage(5, 4, 24, 0)) std::abort();
        doc.PasteFromClipboard();
        const LayerTable& t = doc.m_Layers;
        for (int i = doc.m_nHeadLayer, steps = 0; i != -1; i = t.rec[i].nNext) {
            if (i < 0 || i >= kMaxLayers || ++steps > kMaxLayers) std::abort();
            const LayerRecord& L = t.rec[i];
            if (!L.pBits || !L.pTrans) std::abort();
            volatile std::uint8_t last = L.pTrans[L.nPlaneSize - 1];
            (void)last;
        }
    }
    SetClipboard(old);
    return 0;
}
