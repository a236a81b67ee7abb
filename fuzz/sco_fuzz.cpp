// Feeds arbitrary bytes to the measurement document reader. Whatever it accepts must be a sound chain
// of layers with the buffers their records give and a bounded list of items.
#include <cstdint>
#include <cstdlib>

#include "document/dorndoc.h"
#include "fuzz/memory_file.h"
#include "measure/model/sco_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzMemoryFile file(data, size);
    CDornDoc doc;
    if (!doc.CreateBlankImage(4, 2, 24, 0)) std::abort();
    if (!ReadScoFile(doc, file.Path())) return 0;
    const LayerTable& t = doc.m_Layers;
    bool inChain[kMaxLayers] = {};
    for (int i = doc.m_nHeadLayer, steps = 0; i != -1; i = t.rec[i].nNext) {
        if (i < 0 || i >= kMaxLayers || inChain[i] || ++steps > kMaxLayers) std::abort();
        inChain[i] = true;
        const LayerRecord& r = t.rec[i];
        if (!r.bUsed || !r.pBits || !r.pTrans || !r.pShadow) std::abort();
        volatile std::uint8_t last = r.pBits[r.nBitsSize - 1];
        last = r.pTrans[r.nPlaneSize - 1];
        (void)last;
    }
    if (doc.m_nMeasureItems < 0 || doc.m_nMeasureItems > 700) std::abort();
    return 0;
}
