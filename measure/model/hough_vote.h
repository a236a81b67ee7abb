// The weighted line vote behind the automatic calibration and straightening: every dark opaque pixel
// of a layer votes for the lines through it at each whole degree from -90 to 90.
#pragma once
#include <cstdint>
#include <vector>

struct LayerTable;
class Plaxon;
class ProgressSink;

// Degrees to radians with pi taken as 3.1415, as the stored calibrations were made with.
inline constexpr double kHoughDegToRad = 0.01745277777777778;
inline constexpr int kHoughAngles = 181;  // theta -90 .. 90

struct HoughCell {
    float weight = 0.0f;
    std::uint16_t lo = 0xFFFF;  // smallest x (theta != 0) or y (theta 0) that voted
    std::uint16_t hi = 0;
};

// 181 x (2D + 1) cells, D = trunc(sqrt(width^2 + height^2)).
struct HoughAccumulator {
    int D = 0;
    int bins = 0;  // 2D + 1
    std::vector<HoughCell> cells;
    void Reset(int width, int height);
    HoughCell& At(int theta, int rho) { return cells[Index(theta, rho)]; }
    const HoughCell& At(int theta, int rho) const { return cells[Index(theta, rho)]; }
    std::size_t Index(int theta, int rho) const {
        return static_cast<std::size_t>(theta + 90) * static_cast<std::size_t>(bins) +
               static_cast<std::size_t>(rho + D);
    }
};

// Votes every opaque pixel of `layer` (colours read through `image`) with grey below 240 into `acc` (which
// Reset sizes to the layer), for every angle or, with axisOnly, for 0 and -90 only. Each cell is summed in
// column order (x outer, y inner) whether or not `split` spreads the angles over threads, so both give
// identical cells. `progress` (may be null) is told 100 x column / width before each column is read.
void HoughVoteLayer(HoughAccumulator& acc, const Plaxon& image, const LayerTable& table, int layer,
                    bool axisOnly, bool split, ProgressSink* progress);
