// The document's part of focus stacking: the sharpness grid of a layer and the composition of the
// sharpest blocks of several documents.
#include <algorithm>
#include <cstring>

#include "document/dorndoc.h"

void CDornDoc::ComputeSharpnessGrid() {
    std::fill(std::begin(m_fFocus), std::end(m_fFocus), 0.0f);
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    m_pImage->GridBrightnessSums(m_Layers, m_nCurLayer, m_fFocus);
}

void CDornDoc::CopySharpestBlocks(std::span<CDornDoc* const> docs) {
    LayerRecord& own = m_Layers.rec[0];
    if (!own.pBits || !own.pTrans || own.nPlaneSize <= 0) return;
    MarkLayerWritten(own);
    std::memset(own.pTrans, 255, static_cast<std::size_t>(own.nPlaneSize));
    const int h = own.nHeight / 8;
    const int b = own.nRowSize / 8;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const std::size_t cell = static_cast<std::size_t>(i) * 8 + static_cast<std::size_t>(j);
            if (cell >= docs.size() || !docs[cell]) continue;
            // Its own block is already in place.
            if (docs[cell] == this) continue;
            const LayerRecord& src = docs[cell]->m_Layers.rec[0];
            // Blocks are taken at this document's offsets, so only a slot of the same shape can give one.
            if (!src.pBits || src.nHeight != own.nHeight || src.nRowSize != own.nRowSize ||
                src.nBitsSize != own.nBitsSize)
                continue;
            for (int row = i * h; row < (i + 1) * h; ++row) {
                const std::size_t at =
                    static_cast<std::size_t>(row) * static_cast<std::size_t>(own.nRowSize) +
                    static_cast<std::size_t>(j) * static_cast<std::size_t>(b);
                std::memcpy(own.pBits + at, src.pBits + at, static_cast<std::size_t>(b));
            }
        }
    }
}
