// Reads and writes a 6000 x 4000 24-bit BMP file with the engine, each run timed beside ImageMagick's
// convert doing the same on the same file (a process of its own, so its start-up is in its figure).
// Counters: quill_ms and convert_ms per run (medians of the runs are what to quote) and their ratio.
// Set CONVERT to choose the convert program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/plaxon.h"

namespace {

// A row is 6000 x 3 = 18000 bytes, already a multiple of 4, so the BMP rows carry no padding and a
// picture is 72,000,000 pixel bytes.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
// The spaces at both ends matter: RunConvert joins program, limits and arguments with nothing
// between them.
constexpr char kLimits[] = " -limit memory 16GiB -limit map 16GiB -limit disk 16GiB ";

// The process id keeps runs going on at the same time apart; an empty TMPDIR counts as unset.
std::string TempFile(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/quill_bmp_bench_" + std::to_string(getpid()) + "_" +
           name;
}

std::string ConvertProgram() {
    if (const char* c = std::getenv("CONVERT"); c && *c) return c;
    // The bare name leaves the search to the shell's PATH.
    return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
}

// The picture every run reads: written once, by the engine, with pixels that vary.
const std::string& SourceFile() {
    // The static initialiser runs on the first call only, and the benchmarks make that call ahead
    // of their timed loops.
    static const std::string path = [] {
        const std::string p = TempFile("source.bmp");
        Plaxon image(kWidth, kHeight, 24, kFormatBmp);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = image.pImageBits + static_cast<std::size_t>(y) * image.Info.nRowBytes;
            for (int x = 0; x < 3 * kWidth; ++x)
                row[x] = static_cast<std::uint8_t>((x * 7 + y * 13) ^ (x >> 5));
        }
        if (!image.SaveFile(p.c_str(), kFormatBmp)) std::abort();
        return p;
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Returns wall-clock seconds, the shell's start included, or -1 when the command exits with a
// non-zero status.
double RunConvert(const std::string& args) {
    const std::string cmd = ConvertProgram() + kLimits + args + " >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return Seconds(t0, std::chrono::steady_clock::now());
}

// Takes totals over all iterations, with a negative `theirs` meaning that convert failed. With 5
// runs, 0.5 s against 1.0 s gives 100 ms, 200 ms and a ratio of 0.5, so below 1 the engine is
// faster.
void Report(benchmark::State& state, double ours, double theirs) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["quill_ms"] = 1000 * ours / runs;
    state.counters["convert_ms"] = theirs < 0 ? -1 : 1000 * theirs / runs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : -1;
    // Widened before multiplying, since 30 iterations would already pass the range of a 32-bit
    // int.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void BM_ReadBmp(benchmark::State& state) {
    const std::string& src = SourceFile();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Plaxon image;
        if (!image.LoadFile(src.c_str(), kFormatBmp)) state.SkipWithError("engine read failed");
        benchmark::DoNotOptimize(image.pImageBits);
        // Taken while `image` is still alive, so freeing it is not in the figure.
        const double t = Seconds(t0, std::chrono::steady_clock::now());
        state.SetIterationTime(t);
        ours += t;
        const double c = RunConvert("'" + src + "' null:");
        // One failure makes the total -1 for good, so a partial sum is never reported.
        theirs = (c < 0 || theirs < 0) ? -1 : theirs + c;
    }
    Report(state, ours, theirs);
}

void BM_ReadWriteBmp(benchmark::State& state) {
    const std::string& src = SourceFile();
    const std::string ourOut = TempFile("ours.bmp"), theirOut = TempFile("theirs.bmp");
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Plaxon image;
        if (!image.LoadFile(src.c_str(), kFormatBmp) || !image.SaveFile(ourOut.c_str(), kFormatBmp))
            state.SkipWithError("engine read or write failed");
        const double t = Seconds(t0, std::chrono::steady_clock::now());
        state.SetIterationTime(t);
        ours += t;
        // The BMP3: prefix makes convert write the version 3 BMP header whatever its default.
        const double c = RunConvert("'" + src + "' 'BMP3:" + theirOut + "'");
        theirs = (c < 0 || theirs < 0) ? -1 : theirs + c;
    }
    Report(state, ours, theirs);
    std::remove(ourOut.c_str());
    std::remove(theirOut.c_str());
}

// Manual time makes the library use SetIterationTime's figure, which leaves convert's run out of
// the reported time.
BENCHMARK(BM_ReadBmp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadWriteBmp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
