// Walks the bottom-up rows of an engine image for the codecs that write row by row.
#pragma once
#include <cstdint>

#include "engine/plaxon.h"

class RowCursor {
  public:
    // Points the cursor at the image's first (bottom) row, all counters 0.
    void Attach(Plaxon* image) {
        pImage = image;
        nRow = 0;
        pRow = image ? image->pImageBits : nullptr;
    }
    // Moves to row y (0 <= y < height) and returns it. A row outside the image leaves the cursor
    // where it was and returns null, so a writer can never land on a row that is not there.
    std::uint8_t* SeekRow(int y) {
        if (!pImage || !pImage->pImageBits || y < 0 || y >= pImage->Height()) return nullptr;
        nRow = y;
        pRow = pImage->pImageBits + static_cast<std::size_t>(y) * pImage->Info.nRowBytes;
        return pRow;
    }
    std::uint8_t* Row() const { return pRow; }
    int RowNumber() const { return nRow; }

  private:
    Plaxon* pImage = nullptr;
    std::uint8_t* pRow = nullptr;
    int nRow = 0;
};
