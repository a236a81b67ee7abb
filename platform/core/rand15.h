// 15-bit linear congruential generator with the classic runtime constants, so that random
// filters and brush jitter replay the same sequence on every machine.
#pragma once
#include <cstdint>

class Rand15 {
  public:
    explicit Rand15(std::uint32_t seed = 1) : m_state(seed) {}
    void Seed(std::uint32_t seed) { m_state = seed; }
    // Next value in 0..32767.
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }
    std::uint32_t State() const { return m_state; }
    static constexpr int kMax = 32767;

  private:
    std::uint32_t m_state;
};

// The engine's process-wide generator: every filter and the brush jitter draw from it, and the
// program never seeds it. Tests reset it with EngineRand().Seed(1).
Rand15& EngineRand();
// The user interface's separate generator (button faces), so that opening a dialog never changes a filter.
Rand15& UiRand();
