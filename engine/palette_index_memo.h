// NearestCanvasPaletteIndex remembered per colour, for one operation during which the canvas palette
// stays as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/plaxon.h"

class PaletteIndexMemo {
  public:
    explicit PaletteIndexMemo(const LayerTable& table) : m_table(table) {}
    int Index(QuadColor c) {
        const std::uint32_t key = (c & 0xFFFFFFu) | 0x1000000u;  // the search reads blue, green, red only
        Slot& s = m_slots[((key * 2654435761u) >> 20) & (kSlots - 1)];
        if (s.key != key) {
            s.key = key;
            s.index = Plaxon::NearestCanvasPaletteIndex(m_table, c);
        }
        return s.index;
    }

  private:
    static constexpr std::uint32_t kSlots = 4096;
    struct Slot {
        std::uint32_t key = 0;
        int index = 0;
    };
    const LayerTable& m_table;
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};
