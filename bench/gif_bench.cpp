// GIF encode and decode of a 2000 x 2000 8-bit picture, beside ImageMagick on the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/gif_codec.h"

namespace {

constexpr int kSide = 2000;
const char* kMagickLimits = "-limit memory 16GiB -limit map 16GiB -limit disk 16GiB";

// Smooth bands with noise on top: neither trivially compressible nor pure noise.
void FillPicture(PlaxonGif& gif) {
    gif.Create(kSide, kSide, 8, kFormatGif);
    for (int i = 0; i < 256; ++i) gif.SetPaletteColor(i, i, 255 - i, (i * 7) & 0xFF);
    // The fixed seed gives the same noise on each run, so the timings are all of one and the same
    // picture.
    std::mt19937 rng(1);
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = gif.pImageBits + static_cast<std::size_t>(y) * gif.Info.nRowBytes;
        // The largest value is 1999 / 16 + 1999 / 16 + 3 = 124 + 124 + 3 = 251, so the cast to a
        // byte cuts nothing off.
        for (int x = 0; x < kSide; ++x) row[x] = static_cast<std::uint8_t>((x / 16 + y / 16) + (rng() & 3));
    }
}

std::vector<std::uint8_t> Encoded() {
    PlaxonGif gif;
    FillPicture(gif);
    PlaxonStream out(PlaxonStream::kMemory);
    gif.Encode(out);
    return std::vector<std::uint8_t>(out.Data(), out.Data() + out.nSize);
}

std::string SampleFile() {
    // Made once per process, at the first call; the process id in the name keeps runs at the same
    // time off each other's file.
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("quill_gif_bench_" + std::to_string(getpid()) + ".gif"))
                                  .string();
        const auto bytes = Encoded();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a convert process opens it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

void BM_GifEncode(benchmark::State& state) {
    PlaxonGif gif;
    FillPicture(gif);
    for (auto _ : state) {
        PlaxonStream out(PlaxonStream::kMemory);
        benchmark::DoNotOptimize(gif.Encode(out));
    }
    // iterations() comes first so that the product is formed in 64 bits: 600 rounds of 4,000,000
    // pixels already pass the 32-bit range.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond);

void BM_GifDecode(benchmark::State& state) {
    auto bytes = Encoded();
    for (auto _ : state) {
        PlaxonStream in(PlaxonStream::kMemory);
        in.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        PlaxonGif gif;
        benchmark::DoNotOptimize(gif.Decode(in));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond);

// ImageMagick as a separate process: its start-up is included, so read the figures as an upper bound.
void BM_MagickDecode(benchmark::State& state) {
    // The null: output throws the picture away, so no encoding is measured; SampleFile runs here,
    // outside the timed loop.
    const std::string command = std::string("convert ") + kMagickLimits + " '" + SampleFile() + "' null:";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
    }
}
// Without a fixed count the library would pick one from this process's CPU time, which leaves out
// the work of the child process.
BENCHMARK(BM_MagickDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MagickDecodeEncode(benchmark::State& state) {
    const std::string out = SampleFile() + ".out.gif";
    const std::string command =
        std::string("convert ") + kMagickLimits + " '" + SampleFile() + "' '" + out + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_MagickDecodeEncode)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
