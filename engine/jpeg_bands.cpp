#include "engine/jpeg_bands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <new>
// clang-format off
#include <jerror.h>
// clang-format on

namespace {

// Pictures below this many pixels decode faster than threads start.
constexpr std::int64_t kMinBandPixels = 1 << 20;
// Bands a picture gets by default. The last band skips the whole picture but its own rows, so more bands
// shorten the decode little, while every band skips its own rows above: on a busy machine 8 bands were
// slower than 4 (4 gives 0.59 of one decoder's time at a skip share of 0.57, 8 gives 0.57).
constexpr int kAutoBands = 4;

thread_local int t_forcedBands = 0;
thread_local int t_lastBands = 1;

struct BandErrorManager {
    jpeg_error_mgr pub;  // first, so the library's error pointer is also ours
    std::jmp_buf jump;
    bool warned;
};

void BandErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<BandErrorManager*>(cinfo->err)->jump, 1);
}

// A band's warnings are not shown: the picture is then read again by one decoder, which shows them.
void BandMessage(j_common_ptr cinfo, int level) {
    if (level < 0) reinterpret_cast<BandErrorManager*>(cinfo->err)->warned = true;
}

// The share of a row's decoding that skipping it costs: its entropy decoding, which grows with the
// coded bytes a pixel (measured: 0.45 at 0.09 bytes a pixel, 0.57 at 0.27, 0.70 at 1.0).
double SkipShare(std::int64_t fileBytes, std::int64_t pixels) {
    const double perPixel =
        pixels > 0 && fileBytes > 0 ? static_cast<double>(fileBytes) / static_cast<double>(pixels) : 0;
    return std::clamp(0.36 + 0.33 * std::sqrt(perPixel), 0.3, 0.8);
}

void RangeInit(j_decompress_ptr) {}

boolean RangeFill(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpgRangeSource*>(cinfo->src);
    if (!source->bytes.data && !source->reachedEnd && source->at < source->bytes.size) {
        const std::size_t want = std::min(kJpgChunk, source->bytes.size - source->at);
        const ssize_t n =
            pread(source->bytes.fd, source->buffer, want,
                  static_cast<off_t>(source->bytes.from + static_cast<std::int64_t>(source->at)));
        if (n > 0) {
            source->pub.next_input_byte = source->buffer;
            source->pub.bytes_in_buffer = static_cast<std::size_t>(n);
            source->at += static_cast<std::size_t>(n);
            return TRUE;
        }
    }
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->pub.next_input_byte = kEnd;
    source->pub.bytes_in_buffer = 2;
    source->reachedEnd = true;
    return TRUE;
}

void RangeSkip(j_decompress_ptr cinfo, long count) {
    auto* source = reinterpret_cast<JpgRangeSource*>(cinfo->src);
    if (count <= 0) return;
    auto n = static_cast<std::size_t>(count);
    if (n <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += n;
        source->pub.bytes_in_buffer -= n;
        return;
    }
    n -= source->pub.bytes_in_buffer;
    source->pub.bytes_in_buffer = 0;
    if (source->reachedEnd || source->bytes.data || n > source->bytes.size - source->at) {
        source->at = source->bytes.size;
        RangeFill(cinfo);
        return;
    }
    source->at += n;
}

}  // namespace

void StartJpgRangeSource(JpgRangeSource& source, j_decompress_ptr cinfo, const JpgBytes& bytes,
                         JOCTET* buffer, std::size_t taken) {
    source.pub.init_source = RangeInit;
    source.pub.fill_input_buffer = RangeFill;
    source.pub.skip_input_data = RangeSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = RangeInit;
    source.bytes = bytes;
    source.buffer = buffer;
    source.reachedEnd = false;
    taken = std::min(taken, bytes.size);
    if (bytes.data) {
        source.pub.next_input_byte = bytes.data + taken;
        source.pub.bytes_in_buffer = bytes.size - taken;
        source.at = bytes.size;
    } else {
        source.pub.next_input_byte = nullptr;
        source.pub.bytes_in_buffer = 0;
        source.at = taken;
    }
    cinfo->src = &source.pub;
}

std::size_t JpgRangeUsed(const JpgRangeSource& source) {
    return source.reachedEnd ? source.bytes.size : source.at - source.pub.bytes_in_buffer;
}

void ForceJpgBands(int count) {
    t_forcedBands = std::max(0, count);
}
int LastJpgBands() {
    return t_lastBands;
}
void NoteJpgBands(int count) {
    t_lastBands = count;
}

int SplitJpgBands(int height, int groupRows, int bands, double skipShare, int starts[kMaxJpgBands + 1]) {
    const int groups = groupRows > 0 ? (height + groupRows - 1) / groupRows : 0;
    bands = std::clamp(bands, 1, std::min(kMaxJpgBands, std::max(groups, 1)));
    starts[0] = 0;
    int count = 1;
    // Band k starts at s_k and ends when skipShare * s_k + (s_(k+1) - s_k) is the same for every band:
    // s_k = c * (1 - (1 - e)^k) / e with c fixed by s_bands = height.
    const double keep = 1.0 - skipShare;
    const double whole = skipShare > 0 ? (1.0 - std::pow(keep, bands)) / skipShare : bands;
    // Every band keeps at least one group.
    int previous = 0;
    for (int k = 1; k < bands; ++k) {
        const double part = skipShare > 0 ? (1.0 - std::pow(keep, k)) / skipShare : k;
        const int group = std::clamp(static_cast<int>(std::lround(part / whole * groups)), previous + 1,
                                     groups - (bands - k));
        previous = group;
        starts[count++] = group * groupRows;
    }
    starts[count] = height;
    return count;
}

int JpgBandsWanted(const jpeg_decompress_struct& cinfo) {
    auto* info = const_cast<j_decompress_ptr>(&cinfo);
    if (cinfo.progressive_mode || cinfo.arith_code || jpeg_has_multiple_scans(info) ||
        cinfo.scale_num != cinfo.scale_denom)
        return 1;
    if (t_forcedBands > 0) return t_forcedBands;
    const std::int64_t pixels = static_cast<std::int64_t>(cinfo.output_width) * cinfo.output_height;
    if (pixels < kMinBandPixels) return 1;
    return std::max(1, std::min<int>(kAutoBands, static_cast<int>(std::thread::hardware_concurrency())));
}

int PlanJpgBands(const jpeg_decompress_struct& cinfo, int bands, std::int64_t fileBytes,
                 int starts[kMaxJpgBands + 1]) {
    const int height = static_cast<int>(cinfo.output_height);
    const std::int64_t pixels = static_cast<std::int64_t>(cinfo.output_width) * height;
    return SplitJpgBands(height, cinfo.max_v_samp_factor * DCTSIZE, bands, SkipShare(fileBytes, pixels),
                         starts);
}

bool DecodeJpgBand(const JpgBandTarget& target, int first, int last, JOCTET* buffer) {
    jpeg_decompress_struct cinfo;
    BandErrorManager jerr;
    JpgRangeSource source{};
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = BandErrorExit;
    jerr.pub.emit_message = BandMessage;
    jerr.warned = false;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = target.maxMemory;
    StartJpgRangeSource(source, &cinfo, target.bytes, buffer, 0);
    jpeg_read_header(&cinfo, TRUE);
    // The same settings as the one decoder reading the whole picture.
    bool same = !cinfo.progressive_mode && !jpeg_has_multiple_scans(&cinfo);
    if (target.bgr) {
        same = same && cinfo.out_color_space == JCS_RGB;
        cinfo.out_color_space = JCS_EXT_BGR;
    } else {
        same = same && cinfo.out_color_space == JCS_GRAYSCALE;
    }
    if (same) {
        jpeg_start_decompress(&cinfo);
        same = static_cast<int>(cinfo.output_width) == target.width &&
               static_cast<int>(cinfo.output_height) == target.height &&
               cinfo.output_components == (target.bgr ? 3 : 1);
    }
    if (!same || first < 0 || last > target.height || first >= last) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    bool clean = first == 0 || jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(first)) ==
                                   static_cast<JDIMENSION>(first);
    JSAMPROW rows[16];
    while (clean && cinfo.output_scanline < static_cast<JDIMENSION>(last)) {
        const JDIMENSION at = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, static_cast<JDIMENSION>(last) - at);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] =
                target.bottomRow +
                static_cast<std::size_t>(target.height - 1 - static_cast<int>(at + i)) * target.rowBytes;
        clean = jpeg_read_scanlines(&cinfo, rows, count) != 0;
    }
    clean = clean && !jerr.warned && cinfo.err->num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

JpgBandCrew::JpgBandCrew(const JpgBandTarget& target, const int* starts, int count)
    : target_(target), count_(std::clamp(count, 0, kMaxJpgBands)) {
    for (int i = 0; i < count_; ++i) {
        const int first = starts[i];
        const int last = starts[i + 1];
        try {
            threads_[i] = std::thread([this, i, first, last] {
                // A file is read in chunks into a buffer of the band's own.
                std::unique_ptr<JOCTET[]> buffer(target_.bytes.data ? nullptr
                                                                    : new (std::nothrow) JOCTET[kJpgChunk]);
                clean_[i] =
                    (target_.bytes.data || buffer) && DecodeJpgBand(target_, first, last, buffer.get());
            });
        } catch (...) {
            // No thread to be had: the band stays unclean, and the picture is read by one decoder.
            break;
        }
    }
}

bool JpgBandCrew::Join() {
    bool clean = true;
    for (int i = 0; i < count_; ++i) {
        if (threads_[i].joinable()) threads_[i].join();
        clean = clean && clean_[i];
    }
    return clean;
}
