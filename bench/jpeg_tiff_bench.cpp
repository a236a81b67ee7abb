// JPEG and TIFF codecs on a 24-megapixel (6000 x 4000) picture, each timed beside the reference tools in
// the same iteration: djpeg / cjpeg for JPEG, tiffcp for TIFF (LZW decode; JPEG-in-TIFF encode, which is
// what the writer produces for 24-bit pictures). The tools' times include starting the process and
// reading or writing their file; ours decode from and encode to memory. Counters: ours_ms, peer_ms and
// ratio = ours / peer.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/jpeg_codec.h"
#include "engine/tiff_codec.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
// One figure feeds three places: the picture's nJpegQuality, cjpeg's -quality and tiffcp's jpeg:r:
// option. Changing it here keeps both sides of each encode comparison at the same setting.
constexpr int kQuality = 90;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The streambuf iterators take raw bytes without skipping whitespace. A file that cannot be
    // opened gives an empty vector, which Inputs reads as failure.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t n) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// The picture and its files, made once per run in a private temporary folder.
struct Inputs {
    std::filesystem::path dir;
    PlaxonJpg image;  // 24-bit, smooth gradients with fine texture, like a photograph
    std::vector<std::uint8_t> jpeg, lzwTiff;
    // Stays false on each early return of the constructor, and Compare refuses to run until it is
    // true.
    bool ok = false;

    std::string File(const char* name) const { return (dir / name).string(); }

    // Order matters: the pixels are filled first, then encoded, then rewritten as the peers' input
    // files, and tiffcp runs last on the finished TIFF. The process id in the folder name keeps
    // runs going at the same time apart.
    Inputs() {
        dir = std::filesystem::temp_directory_path() / ("quill_codec_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        if (!image.Create(kWidth, kHeight, 24, 0)) return;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* p = image.pImageBits + static_cast<std::size_t>(y) * image.Info.nRowBytes;
            for (int x = 0; x < kWidth; ++x, p += 3) {
                // The shift by 28 keeps the top four bits of the 32-bit product mix, so t lies
                // between 0 and 15: a small texture on top of the gradients, the same on every
                // run.
                const unsigned t = static_cast<unsigned>(x * 2654435761u ^ y * 40503u) >> 28;
                p[0] = static_cast<std::uint8_t>(x * 255 / kWidth + t);
                p[1] = static_cast<std::uint8_t>(y * 255 / kHeight + t);
                p[2] = static_cast<std::uint8_t>((x + y) * 255 / (kWidth + kHeight));
            }
        }
        image.Info.nJpegQuality = kQuality;
        PlaxonStream out(PlaxonStream::kMemory);
        if (!image.Encode(out)) return;
        // The stream is local to the constructor, so its bytes are copied out. The vector and
        // big.jpg hold the same JPEG, which gives our decoder and djpeg identical input.
        jpeg.assign(out.Data(), out.Data() + out.nSize);
        WriteAll(File("big.jpg"), jpeg.data(), jpeg.size());

        // The same rows, top first, red-green-blue, as a PPM for cjpeg and an uncompressed TIFF for tiffcp.
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * 3);
        std::ofstream ppm(File("big.ppm"), std::ios::binary);
        ppm << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        TIFF* t = TIFFOpen(File("big_none.tif").c_str(), "w");
        if (!t) return;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // 16 rows per strip makes 4000 / 16 = 250 strips.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        for (int y = 0; y < kHeight; ++y) {
            // The picture's rows are stored bottom first, so output row 0 comes from stored row
            // 3999 and output row 3999 from stored row 0.
            const std::uint8_t* p =
                image.pImageBits + static_cast<std::size_t>(kHeight - 1 - y) * image.Info.nRowBytes;
            for (int x = 0; x < kWidth; ++x) {
                // Stored pixels are blue-green-red; swapping the first and third bytes gives the
                // red-green-blue order that both PPM and PHOTOMETRIC_RGB expect.
                rgb[3 * x] = p[3 * x + 2];
                rgb[3 * x + 1] = p[3 * x + 1];
                rgb[3 * x + 2] = p[3 * x];
            }
            ppm.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
            TIFFWriteScanline(t, rgb.data(), static_cast<std::uint32_t>(y), 0);
        }
        // TIFFClose writes the directory, without which the tiffcp command below could not read
        // the file.
        TIFFClose(t);
        ppm.close();
        // The LZW input comes from tiffcp rather than from our encoder, so the decode benchmark
        // reads a file our own code did not write.
        const std::string lzw = "tiffcp -c lzw '" + File("big_none.tif") + "' '" + File("big_lzw.tif") + "'";
        if (std::system(lzw.c_str()) != 0) return;
        lzwTiff = ReadAll(File("big_lzw.tif"));
        ok = !lzwTiff.empty();
    }
    ~Inputs() {
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // matters in a destructor that runs at program exit.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Inputs& Shared() {
    // Built on the first call and shared by all four benchmarks. They call Shared() while putting
    // together the peer's command, so the slow set-up is over before Compare starts a clock.
    static Inputs inputs;
    return inputs;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs ours and the peer command once each per iteration; the iteration's time is ours.
template <class Ours>
void Compare(benchmark::State& state, Ours&& ours, const std::string& peer) {
    // The callable returns false on failure. A failure on either side ends the benchmark with an
    // error and leaves the counters unset, so no ratio is worked out from a broken run.
    Inputs& in = Shared();
    if (!in.ok) {
        state.SkipWithError("inputs could not be made");
        return;
    }
    double oursTotal = 0, peerTotal = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!ours(in)) {
            state.SkipWithError("our codec failed");
            return;
        }
        const double mine = Seconds(start);
        oursTotal += mine;
        // The registrations ask for manual time, so this value is what the library reports. The
        // peer's run below falls outside it.
        state.SetIterationTime(mine);
        start = std::chrono::steady_clock::now();
        if (std::system(peer.c_str()) != 0) {
            state.SkipWithError(("failed: " + peer).c_str());
            return;
        }
        peerTotal += Seconds(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * oursTotal / n;
    state.counters["peer_ms"] = 1000 * peerTotal / n;
    // With 300 ms for ours and 400 ms for the peer the ratio is 0.75; below 1 means ours was
    // faster. The test guards the division when no peer time was added up.
    state.counters["ratio"] = peerTotal > 0 ? oursTotal / peerTotal : 0;
}

void BM_JpegDecodeVsDjpeg(benchmark::State& state) {
    Compare(
        state,
        [](Inputs& in) {
            // Stream and decoder are made anew in each iteration, inside the timed call, so their
            // construction counts in ours_ms.
            PlaxonStream s(PlaxonStream::kMemory);
            s.AttachMemory(in.jpeg.data(), static_cast<std::int32_t>(in.jpeg.size()));
            PlaxonJpg jpg;
            return jpg.Decode(s);
        },
        "djpeg -outfile /dev/null '" + Shared().File("big.jpg") + "'");
}

void BM_JpegEncodeVsCjpeg(benchmark::State& state) {
    Compare(
        state,
        [](Inputs& in) {
            PlaxonStream s(PlaxonStream::kMemory);
            // The quality was set on the shared picture by Inputs, so nothing is passed here.
            return in.image.Encode(s);
        },
        "cjpeg -quality " + std::to_string(kQuality) + " -outfile /dev/null '" + Shared().File("big.ppm") +
            "'");
}

void BM_TiffLzwDecodeVsTiffcp(benchmark::State& state) {
    Compare(
        state,
        [](Inputs& in) {
            PlaxonStream s(PlaxonStream::kMemory);
            s.AttachMemory(in.lzwTiff.data(), static_cast<std::int32_t>(in.lzwTiff.size()));
            PlaxonTif tif;
            // The peer decompresses the same LZW file but also writes the uncompressed result to
            // peer_none.tif in the shared folder, which is removed with it.
            return tif.Decode(s);
        },
        "tiffcp -c none '" + Shared().File("big_lzw.tif") + "' '" + Shared().File("peer_none.tif") + "'");
}

void BM_TiffEncodeVsTiffcp(benchmark::State& state) {
    Compare(
        state,
        [](Inputs& in) {
            PlaxonTif tif;
            // Handing over the shared picture happens inside the timed call, so whatever it costs
            // is part of ours_ms.
            tif.ShareImageOf(&in.image);
            PlaxonStream s(PlaxonStream::kMemory);
            return tif.Encode(s);
        },
        "tiffcp -c jpeg:r:" + std::to_string(kQuality) + " -r 8 '" + Shared().File("big_none.tif") + "' '" +
            Shared().File("peer_jpeg.tif") + "'");
}

}  // namespace

// UseManualTime is required because Compare sets each iteration's time itself. The count is fixed
// at three, so ours_ms and peer_ms are averages of three runs.
BENCHMARK(BM_JpegDecodeVsDjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_JpegEncodeVsCjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TiffLzwDecodeVsTiffcp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TiffEncodeVsTiffcp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
