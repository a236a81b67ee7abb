#include "measure/model/hough_vote.h"

#include <algorithm>
#include <cmath>

#include "engine/layer_table.h"
#include "engine/plaxon.h"
#include "platform/core/progress.h"

namespace {

// One dark pixel of the block being voted: its place and its R + G + B.
struct Voter {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t sum;
};

// Votes are gathered a block of columns at a time, so memory stays bounded on large pictures while
// every cell still receives its votes in column order.
constexpr std::size_t kBlockVoters = std::size_t{1} << 20;

struct AngleTable {
    double c[kHoughAngles];
    double s[kHoughAngles];
    AngleTable() {
        for (int t = -90; t <= 90; ++t) {
            c[t + 90] = std::cos(t * kHoughDegToRad);
            s[t + 90] = std::sin(t * kHoughDegToRad);
        }
    }
};

const AngleTable& Angles() {
    static const AngleTable table;
    return table;
}

// The weight of a pixel by its R + G + B: (255 - grey) / 255 with grey = sum / 3, in double as voted.
struct WeightTable {
    double w[766];
    WeightTable() {
        for (int s = 0; s < 766; ++s) w[s] = (255.0 - s * 0.3333333333333333) * 0.00392156862745098;
    }
};

const WeightTable& Weights() {
    static const WeightTable table;
    return table;
}

inline std::uint16_t Coord16(std::uint32_t v) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
}

void VoteOne(HoughAccumulator& acc, int theta, const Voter& v, const AngleTable& a, const WeightTable& wt) {
    const int i = theta + 90;
    const double r = static_cast<double>(v.x) * a.c[i] + static_cast<double>(v.y) * a.s[i];
    const int rho = static_cast<int>(r);
    if (rho < -acc.D || rho > acc.D) return;
    HoughCell& cell = acc.At(theta, rho);
    cell.weight = static_cast<float>(static_cast<double>(cell.weight) + wt.w[v.sum]);
    const std::uint16_t c = Coord16(theta == 0 ? v.y : v.x);
    cell.lo = std::min(cell.lo, c);
    cell.hi = std::max(cell.hi, c);
}

void VoteBlock(HoughAccumulator& acc, const std::vector<Voter>& voters, const std::vector<int>& thetas,
               bool split) {
    const AngleTable& a = Angles();
    const WeightTable& wt = Weights();
    if (!split) {
        for (const Voter& v : voters)
            for (int t : thetas) VoteOne(acc, t, v, a, wt);
        return;
    }
    // Each angle owns its row of cells, so angles may run at once; within an angle the voters go in
    // column order, which keeps every float sum the same as the sequential vote.
    const int n = static_cast<int>(thetas.size());
#pragma omp parallel for schedule(dynamic, 4)
    for (int k = 0; k < n; ++k) {
        const int t = thetas[static_cast<std::size_t>(k)];
        for (const Voter& v : voters) VoteOne(acc, t, v, a, wt);
    }
}

}  // namespace

void HoughAccumulator::Reset(int width, int height) {
    D = static_cast<int>(
        std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height));
    bins = 2 * D + 1;
    cells.assign(static_cast<std::size_t>(kHoughAngles) * static_cast<std::size_t>(bins), HoughCell{});
}

void HoughVoteLayer(HoughAccumulator& acc, const Plaxon& image, const LayerTable& table, int layer,
                    bool axisOnly, bool split, ProgressSink* progress) {
    const LayerRecord* r = Plaxon::LayerAt(table, layer);
    if (!r || r->nWidth <= 0 || r->nHeight <= 0) {
        acc.Reset(0, 0);
        return;
    }
    const int w = r->nWidth, h = r->nHeight;
    acc.Reset(w, h);
    std::vector<int> thetas;
    if (axisOnly) {
        thetas = {-90, 0};
    } else {
        for (int t = -90; t <= 90; ++t) thetas.push_back(t);
    }
    std::vector<Voter> voters;
    voters.reserve(std::min<std::size_t>(kBlockVoters, static_cast<std::size_t>(w) * h));
    for (int x = 0; x < w; ++x) {
        if (progress) progress->SetProgress(static_cast<int>(100LL * x / w));
        for (int y = 0; y < h; ++y) {
            if (Plaxon::GetLayerTrans(table, layer, x, y) != 255) continue;
            const QuadColor q = image.GetLayerPixelColor(table, layer, x, y);
            const int sum = QuadRed(q) + QuadGreen(q) + QuadBlue(q);
            if (sum * 0.3333333333333333 >= 240.0) continue;
            voters.push_back(Voter{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                   static_cast<std::uint32_t>(sum)});
        }
        if (voters.size() >= kBlockVoters) {
            VoteBlock(acc, voters, thetas, split);
            voters.clear();
        }
    }
    VoteBlock(acc, voters, thetas, split);
}
