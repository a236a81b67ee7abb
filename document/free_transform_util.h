// Helpers shared by the free transform, the free rotation and the touch deform sources: their
// messages, rounding, and a table of its own holding one slot for resampling.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "document/dorndoc.h"

namespace free_transform {

constexpr const char* kMsgZoom = "자유변형은 줌 100% 상태에서 동작함";
constexpr const char* kMsgTextCurrent = "[글]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요.";
constexpr const char* kMsgShape = "이 모양으로는 변형할 수 없습니다. 꼭지점을 다시 옮겨 보십시오.";
constexpr const char* kMsgTooLarge = "크기가 너무 커서 바꿀 수 없습니다.";

// The warp keeps one accumulator record (40 bytes) per pixel of its region.
constexpr std::int64_t kMaxWarpRegion = kMaxBufferBytes / 40;

// v + 0.5 truncated toward zero, kept inside the int range.
inline int Round(double v) {
    return static_cast<int>(std::clamp(v + 0.5, -1e9, 1e9));
}

// A table of its own with one slot of w x h (kind `kind`) carrying the canvas header values and
// palette of `live`: pixel and transparency buffers, a work image and a mask that selects everything.
class ScratchLayer {
  public:
    ScratchLayer(const LayerTable& live, int slot, std::uint8_t kind, int w, int h) : m_slot(slot) {
        m_table.nWidth = live.nWidth;
        m_table.nHeight = live.nHeight;
        m_table.nBpp = live.nBpp;
        m_table.nPalColors = live.nPalColors;
        m_table.nImageType = live.nImageType;
        if (live.pPalette && live.nPalColors > 0) {
            const auto n = static_cast<std::size_t>(std::min(live.nPalColors, 256));
            m_table.pPalette = AllocPalette(n);
            if (!m_table.pPalette) return;
            std::memcpy(m_table.pPalette, live.pPalette, n * sizeof(RGBQUAD));
        }
        LayerRecord& r = m_table.rec[slot];
        if (!Plaxon::SetRecordGeometry(r, live.nBpp, w, h)) return;
        r.nKind = kind;
        if (kind == kLayerText) {
            r.nBitsSize = r.nPlaneSize;
            r.nRowSize = r.nWidth;
        }
        r.bUsed = 1;
        const auto bits = static_cast<std::size_t>(r.nBitsSize),
                   plane = static_cast<std::size_t>(r.nPlaneSize);
        r.pBits = AllocLayerBufferFilled(bits, 0);
        r.pTrans = AllocLayerBufferFilled(plane, 0);
        m_table.pWorkBits = AllocLayerBufferFilled(bits, 0);
        m_table.pWorkTrans = AllocLayerBufferFilled(plane, 0);
        m_table.nWorkSize = r.nBitsSize;
        m_table.pSelMask = AllocLayerBufferFilled(plane, 1);
        m_table.nSelW = w;
        m_table.nSelH = h;
        m_table.nSelX = 0;
        m_table.nSelY = 0;
        m_ok = r.pBits && r.pTrans && m_table.pWorkBits && m_table.pWorkTrans && m_table.pSelMask;
    }
    ~ScratchLayer() { CDornDoc::ReleaseTable(m_table); }
    ScratchLayer(const ScratchLayer&) = delete;
    ScratchLayer& operator=(const ScratchLayer&) = delete;

    bool Ok() const { return m_ok; }
    LayerTable& Table() { return m_table; }
    LayerRecord& Rec() { return m_table.rec[m_slot]; }

  private:
    LayerTable m_table;
    int m_slot;
    bool m_ok = false;
};

}  // namespace free_transform
