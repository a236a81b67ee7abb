// Small hostile files beside normal files of the same declared picture size: a 16 x 16 GIF followed by
// 5 MB of codes whose strings grow to the table's limit, and a JPEG of a few hundred bytes declaring
// 65396 x 187 CMYK. The hostile file should cost no more than the normal one (the GIF decoder stops at
// the last row; the JPEG is refused from its header). The counter "ratio" is hostile time / normal time.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/gif_codec.h"
#include "engine/jpeg_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- GIF ----------------------------------------------------------------------------------------------

// Packs codes least significant bit first with the code width the decoder keeps.
class GifCodes {
  public:
    // Reset reads m_clear and m_minSize, so both are set in the initialiser list. With minSize 2
    // the clear code is 4, the end code 5 and the first free entry 6.
    explicit GifCodes(int minSize) : m_clear(1 << minSize), m_minSize(minSize) { Reset(); }
    int Clear() const { return m_clear; }
    int End() const { return m_clear + 1; }
    int NextFree() const { return m_nextFree; }
    std::size_t Size() const { return m_out.size(); }
    // Appends one code, then moves the width on as a decoder would, so that the next code has the
    // width its reader expects. With minSize 2 the first three codes after a clear take 3 bits;
    // the third brings m_nextFree to 8, so the fourth takes 4 bits.
    void Put(int code) {
        m_bits |= static_cast<std::uint64_t>(code) << m_nbits;
        m_nbits += m_width;
        while (m_nbits >= 8) {
            m_out.push_back(static_cast<std::uint8_t>(m_bits));
            m_bits >>= 8;
            m_nbits -= 8;
        }
        if (code == m_clear) return Reset();
        // A table entry is the previous string plus the first colour of the current one, so the
        // first code after a clear adds none.
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_nextFree < m_limit) ++m_nextFree;
        // GIF codes stop at 12 bits: once m_nextFree reaches 4096, both it and the width stay put
        // until the next clear.
        if (m_nextFree >= m_limit && m_width < 12) {
            m_limit <<= 1;
            ++m_width;
        }
    }
    Bytes Finish() {
        if (m_nbits) m_out.push_back(static_cast<std::uint8_t>(m_bits));
        return m_out;
    }

  private:
    void Reset() {
        m_width = m_minSize + 1;
        m_limit = 1 << m_width;
        m_nextFree = m_clear + 2;
        m_first = true;
    }
    int m_clear, m_minSize, m_width = 0, m_limit = 0, m_nextFree = 0;
    bool m_first = true;
    std::uint64_t m_bits = 0;
    int m_nbits = 0;
    Bytes m_out;
};

Bytes HostileGif() {
    GifCodes c(2);
    c.Put(c.Clear());
    // These 256 codes fill all 16 x 16 pixels and leave the next free entry at 261. The loop after
    // them sends each code just as it is being defined, so each string is one colour longer than
    // the last, from 2 at code 261 to 3835 at code 4094. Then 4094 is repeated until 5 MiB are
    // written, all of it past the last row.
    for (int i = 0; i < 16 * 16; ++i) c.Put(i % 4);
    while (c.NextFree() < 4095) c.Put(c.NextFree());
    while (c.Size() < 5u << 20) c.Put(4094);
    c.Put(c.End());
    const Bytes data = c.Finish();
    static constexpr std::uint8_t kHead[] = {'G', 'I', 'F', '8', '9', 'a', 16, 0,   16, 0,  0x81, 0,  0,
                                             0,   0,   0,   200, 30,  30,  30, 200, 30, 30, 30,   200};
    static constexpr std::uint8_t kDesc[] = {0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0, 2};
    Bytes gif;
    gif.reserve(sizeof kHead + sizeof kDesc + data.size() + data.size() / 254 + 4);
    for (const std::uint8_t b : kHead) gif.push_back(b);
    for (const std::uint8_t b : kDesc) gif.push_back(b);
    // Each block is a length byte and up to 254 data bytes; a GIF length byte can say no more than
    // 255.
    for (std::size_t i = 0; i < data.size(); i += 254) {
        const std::size_t n = std::min<std::size_t>(254, data.size() - i);
        gif.push_back(static_cast<std::uint8_t>(n));
        gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                   data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    gif.push_back(0);
    gif.push_back(0x3B);
    return gif;
}

Bytes NormalGif() {
    PlaxonGif gif;
    gif.Create(16, 16, 8, kFormatGif);
    for (int i = 0; i < 256; ++i) gif.SetPaletteColor(i, i, 255 - i, (i * 7) & 0xFF);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) gif.SetPixelIndex(x, y, (x * 3 + y) % 4);
    PlaxonStream out(PlaxonStream::kMemory);
    gif.Encode(out);
    return Bytes(out.Data(), out.Data() + out.nSize);
}

bool DecodeGif(Bytes& bytes) {
    PlaxonGif gif;
    PlaxonStream stream(PlaxonStream::kMemory);
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return gif.Decode(stream);
}

// ---- JPEG ---------------------------------------------------------------------------------------------

constexpr int kJpegWidth = 65396, kJpegHeight = 187;

// A flat CMYK picture coded whole by libjpeg.
Bytes CmykJpeg(int width, int height) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // Needs in_color_space set beforehand, since it derives the file's components from it, and has
    // to come before the quality call, whose tables it would overwrite.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 4);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<JSAMPLE>(i % 4 == 3 ? 40 : 10 + 60 * (i % 4));
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest was given a null buffer, so libjpeg allocated one with malloc; destroying the
    // compressor does not release it, hence the copy and the free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// An 8 x 8 CMYK file whose frame header is changed to declare the large size, cut a few bytes into its
// data.
Bytes HostileJpeg() {
    Bytes small = CmykJpeg(8, 8);
    for (std::size_t i = 2; i + 9 < small.size(); ++i) {
        if (small[i] == 0xFF && small[i + 1] == 0xC0) {
            // After the marker come two length bytes and one of precision, then height and width,
            // high byte first: 187 goes in as 00 BB and 65396 as FF 74.
            small[i + 5] = kJpegHeight >> 8;
            small[i + 6] = kJpegHeight & 0xFF;
            small[i + 7] = kJpegWidth >> 8;
            small[i + 8] = kJpegWidth & 0xFF;
            break;
        }
    }
    for (std::size_t i = 2; i + 3 < small.size(); ++i) {
        if (small[i] == 0xFF && small[i + 1] == 0xDA) {
            // The scan header's length counts its own two bytes. With four components it is 14, so
            // the cut falls at i + 24, which keeps 8 bytes after the header; the end marker FF D9
            // is then put back.
            const std::size_t end = i + 2 + ((small[i + 2] << 8) | small[i + 3]) + 8;
            small.resize(end);
            small.push_back(0xFF);
            small.push_back(0xD9);
            break;
        }
    }
    return small;
}

bool DecodeJpeg(Bytes& bytes) {
    PlaxonJpg jpg;
    PlaxonStream stream(PlaxonStream::kMemory);
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return jpg.Decode(stream);
}

// ---- the pairs ----------------------------------------------------------------------------------------

double SecondsOf(bool (*decode)(Bytes&), Bytes& bytes, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) benchmark::DoNotOptimize(decode(bytes));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

// hostileTimed picks only the file of the timed loop; the ratio comes from three decodes of each
// file outside it, so both benchmarks of a pair report it. A hostile file at 1 ms beside a normal
// one at 4 ms gives 0.25.
void Pair(benchmark::State& state, bool (*decode)(Bytes&), Bytes hostile, Bytes normal, bool hostileTimed) {
    const double normalSeconds = SecondsOf(decode, normal, 3);
    for (auto _ : state) benchmark::DoNotOptimize(decode(hostileTimed ? hostile : normal));
    const double hostileSeconds = SecondsOf(decode, hostile, 3);
    state.counters["hostile_bytes"] = static_cast<double>(hostile.size());
    state.counters["normal_bytes"] = static_cast<double>(normal.size());
    state.counters["ratio"] = normalSeconds > 0 ? hostileSeconds / normalSeconds : 0;
}

void BM_GifHostile(benchmark::State& state) {
    Pair(state, DecodeGif, HostileGif(), NormalGif(), true);
}
void BM_GifNormal(benchmark::State& state) {
    Pair(state, DecodeGif, HostileGif(), NormalGif(), false);
}
void BM_JpegHostile(benchmark::State& state) {
    Pair(state, DecodeJpeg, HostileJpeg(), CmykJpeg(kJpegWidth, kJpegHeight), true);
}
void BM_JpegNormal(benchmark::State& state) {
    Pair(state, DecodeJpeg, HostileJpeg(), CmykJpeg(kJpegWidth, kJpegHeight), false);
}
BENCHMARK(BM_GifHostile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegHostile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegNormal)->Unit(benchmark::kMillisecond);

}  // namespace
