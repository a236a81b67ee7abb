#include "engine/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "engine/jpeg_bands.h"

// libjpeg reports errors by calling error_exit, which must not return: ours jumps back to the setjmp of the
// routine that started the library. Every frame between the setjmp and the jump (the core routines below,
// libjpeg's own, the stream callbacks) holds only trivially destructible locals, so nothing is skipped.

namespace {

constexpr std::size_t kJpgBufferSize = 4096;
// A real progressive file has a dozen scans; a hostile one can make the decoder loop over thousands.
constexpr int kMaxScans = 1000;

struct JpgErrorManager {
    jpeg_error_mgr pub;  // first, so the library's error pointer is also ours
    std::jmp_buf jump;
    char* lastError;  // the engine object's szLastError (256 bytes)
};

void StoreJpgError(JpgErrorManager* err, const char* text) {
    std::strncpy(err->lastError, text, sizeof(ImageInfo::szLastError) - 1);
    err->lastError[sizeof(ImageInfo::szLastError) - 1] = 0;
}

void JpgErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpgErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    StoreJpgError(err, message);
    std::longjmp(err->jump, 1);
}

void JpgLimitScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<JpgErrorManager*>(cinfo->err);
        StoreJpgError(err, "Corrupt JPEG data: too many scans");
        std::longjmp(err->jump, 1);
    }
}

}  // namespace

// One object serves libjpeg as destination and as source manager over the caller's stream.
struct JpgStreamManager {
    jpeg_destination_mgr dest;
    jpeg_source_mgr src;
    PlaxonStream* stream;
    JOCTET* buffer;
    bool startOfFile;
    bool reachedEnd;

    explicit JpgStreamManager(PlaxonStream* s)
        : dest{}, src{}, stream(s), startOfFile(false), reachedEnd(false) {
        buffer = new JOCTET[kJpgBufferSize];
        dest.init_destination = InitDestination;
        dest.empty_output_buffer = EmptyOutputBuffer;
        dest.term_destination = TermDestination;
        src.init_source = InitSource;
        src.fill_input_buffer = FillInputBuffer;
        src.skip_input_data = SkipInputData;
        src.resync_to_restart = jpeg_resync_to_restart;
        src.term_source = TermSource;
    }
    ~JpgStreamManager() { delete[] buffer; }
    JpgStreamManager(const JpgStreamManager&) = delete;
    JpgStreamManager& operator=(const JpgStreamManager&) = delete;

    static JpgStreamManager* Of(j_common_ptr cinfo) {
        return static_cast<JpgStreamManager*>(cinfo->client_data);
    }

    static void InitDestination(j_compress_ptr cinfo) {
        JpgStreamManager* m = Of(reinterpret_cast<j_common_ptr>(cinfo));
        m->dest.next_output_byte = m->buffer;
        m->dest.free_in_buffer = kJpgBufferSize;
    }

    static boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
        JpgStreamManager* m = Of(reinterpret_cast<j_common_ptr>(cinfo));
        if (m->stream->Write(m->buffer, 1, kJpgBufferSize) != kJpgBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
        m->dest.next_output_byte = m->buffer;
        m->dest.free_in_buffer = kJpgBufferSize;
        return TRUE;
    }

    static void TermDestination(j_compress_ptr cinfo) {
        JpgStreamManager* m = Of(reinterpret_cast<j_common_ptr>(cinfo));
        const std::size_t remaining = kJpgBufferSize - m->dest.free_in_buffer;
        // A short write loses the end of the picture, which is as bad as writing nothing.
        if (remaining > 0 && m->stream->Write(m->buffer, 1, remaining) != remaining)
            ERREXIT(cinfo, JERR_FILE_WRITE);
        m->stream->Flush();
        if (m->stream->Error()) ERREXIT(cinfo, JERR_FILE_WRITE);
    }

    static void InitSource(j_decompress_ptr cinfo) {
        JpgStreamManager* m = Of(reinterpret_cast<j_common_ptr>(cinfo));
        m->startOfFile = true;
        m->reachedEnd = false;
    }

    static boolean FillInputBuffer(j_decompress_ptr cinfo) {
        JpgStreamManager* m = Of(reinterpret_cast<j_common_ptr>(cinfo));
        std::size_t n = m->stream->Read(m->buffer, 1, kJpgBufferSize);
        if (n == 0) {
            if (m->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
            WARNMS(cinfo, JWRN_JPEG_EOF);
            // A truncated file ends in a fake end-of-image marker; the library fills the rest.
            m->buffer[0] = 0xFF;
            m->buffer[1] = JPEG_EOI;
            n = 2;
            m->reachedEnd = true;
        }
        m->src.next_input_byte = m->buffer;
        m->src.bytes_in_buffer = n;
        m->startOfFile = false;
        return TRUE;
    }

    static void SkipInputData(j_decompress_ptr cinfo, long count) {
        JpgStreamManager* m = Of(reinterpret_cast<j_common_ptr>(cinfo));
        if (count <= 0) return;
        auto n = static_cast<std::size_t>(count);
        while (n > m->src.bytes_in_buffer) {
            n -= m->src.bytes_in_buffer;
            FillInputBuffer(cinfo);
            // Past the end only the fake marker is left: skipping it would loop for ever.
            if (m->reachedEnd) return;
        }
        m->src.next_input_byte += n;
        m->src.bytes_in_buffer -= n;
    }

    static void TermSource(j_decompress_ptr) {}
};

namespace {

// Copies one decoded scanline of the given component count into an engine row (blue, green, red order).
void StoreJpgRow(const JSAMPLE* in, std::uint8_t* out, int width, int components) {
    switch (components) {
        case 1:
            std::memcpy(out, in, static_cast<std::size_t>(width));
            break;
        case 3:
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            break;
        case 4:
            // CMYK as Adobe's programs store it (inverted): each channel times K.
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                const unsigned k = in[3];
                out[0] = static_cast<std::uint8_t>(in[2] * k / 255);
                out[1] = static_cast<std::uint8_t>(in[1] * k / 255);
                out[2] = static_cast<std::uint8_t>(in[0] * k / 255);
                out[3] = 0;
            }
            break;
        default:
            break;
    }
}

// Whether the bytes after the header can code every block the header declares. Huffman coding spends
// at least one bit on each block's DC difference and, in sequential files, one more on its end of
// block; arithmetic coding has no such floor. Without this, a few hundred bytes declaring a huge
// picture make the library decode millions of empty blocks.
bool JpgDataCanHoldPicture(const jpeg_decompress_struct& cinfo, const JpgStreamManager& manager) {
    if (cinfo.arith_code) return true;
    const std::int64_t size = manager.stream->Size();
    const std::int64_t here = manager.stream->Tell();
    if (size < 0 || here < 0) return true;
    const std::int64_t left = size - here + static_cast<std::int64_t>(manager.src.bytes_in_buffer);
    std::int64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const std::int64_t w = (static_cast<std::int64_t>(cinfo.image_width) * comp.h_samp_factor +
                                8 * cinfo.max_h_samp_factor - 1) /
                               (8 * cinfo.max_h_samp_factor);
        const std::int64_t h = (static_cast<std::int64_t>(cinfo.image_height) * comp.v_samp_factor +
                                8 * cinfo.max_v_samp_factor - 1) /
                               (8 * cinfo.max_v_samp_factor);
        blocks += w * h;
    }
    const std::int64_t bitsPerBlock = cinfo.progressive_mode ? 1 : 2;
    return left >= blocks * bitsPerBlock / 8;
}

// While bands run, warnings are only counted: any of them has the picture read again by one decoder,
// which shows them.
void JpgCountWarning(j_common_ptr cinfo, int level) {
    if (level < 0) ++cinfo->err->num_warnings;
}

// The bytes the stream's source has taken (those it has read less those it holds), from `start`.
std::size_t JpgBytesTaken(const JpgStreamManager& manager, std::int64_t start) {
    const auto read = static_cast<std::size_t>(manager.stream->Tell() - start);
    return read - std::min(read, manager.src.bytes_in_buffer);
}

// Leaves the stream where reading `used` bytes through its own buffers would have: after the last whole
// buffer the decoder needed, or at the end when that buffer was cut short, with a file's end-of-file
// flag as that short read leaves it (unless the read came before checkedAt, when the stream's size was
// asked, which clears the flag).
void LeaveJpgStreamAsRead(PlaxonStream& stream, std::int64_t start, std::int64_t checkedAt, std::size_t used,
                          std::size_t size) {
    const std::size_t buffered = (used + kJpgBufferSize - 1) / kJpgBufferSize * kJpgBufferSize;
    const std::int64_t end = start + static_cast<std::int64_t>(size);
    stream.Seek(start + static_cast<std::int64_t>(std::min(buffered, size)), 0);
    if (buffered > size && checkedAt < end) {
        JOCTET past;
        stream.Read(&past, 1, 1);
    }
}

// Where the band decoders find the file's bytes from `start` to `end`: a memory stream's own block, or
// the file itself, read by position. False when neither can be had.
bool JpgBytesOf(PlaxonStream& stream, std::int64_t start, std::int64_t end, JpgBytes& bytes) {
    const std::int64_t here = stream.Tell();
    if (start < 0 || here < start || end < here || end <= start) return false;
    bytes.size = static_cast<std::size_t>(end - start);
    if (stream.nMode == PlaxonStream::kMemory && stream.Data()) {
        bytes.data = stream.Data() + start;
        return true;
    }
    if (stream.nMode != PlaxonStream::kFile || !stream.pHandle) return false;
    bytes.fd = fileno(static_cast<std::FILE*>(stream.pHandle));
    bytes.from = start;
    return bytes.fd >= 0;
}

bool DecodeJpgCore(PlaxonJpg& image, JpgStreamManager& manager, bool inBands = true);

// After bands ran into anything unusual: the threads are stopped and one decoder reads the picture from
// its start, giving exactly what it gives (partial rows, warnings, errors).
bool ReadJpgAgainWhole(PlaxonJpg& image, JpgStreamManager& manager, std::int64_t start, JpgBandCrew* crew,
                       std::uint8_t* owned) {
    delete crew;
    FreeLayerBuffer(owned);
    if (manager.stream->Seek(start, 0) != 0) return false;
    // What the first decoder left in the buffer is not read again.
    manager.src.next_input_byte = nullptr;
    manager.src.bytes_in_buffer = 0;
    return DecodeJpgCore(image, manager, false);
}

// Everything that runs under the jump buffer: plain locals only. inBands: whether large baseline
// pictures may be decoded in bands on several cores.
bool DecodeJpgCore(PlaxonJpg& image, JpgStreamManager& manager, bool inBands) {
    jpeg_decompress_struct cinfo;
    JpgErrorManager jerr;
    jpeg_progress_mgr progress;
    // The band threads and this decoder's buffer while it reads the last band, kept across the jump so a
    // jump can stop them.
    JpgBandCrew* volatile crew = nullptr;
    std::uint8_t* volatile owned = nullptr;
    JpgRangeSource whole{};
    const std::int64_t start = manager.stream->Tell();
    NoteJpgBands(1);
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpgErrorExit;
    jerr.lastError = image.Info.szLastError;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (crew) return ReadJpgAgainWhole(image, manager, start, crew, owned);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = &manager;
    cinfo.src = &manager.src;
    progress.progress_monitor = JpgLimitScans;
    cinfo.progress = &progress;
    cinfo.mem->max_memory_to_use = static_cast<long>(PlaxonJpg::nDecodeByteLimit);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_calc_output_dimensions(&cinfo);

    const int components = cinfo.output_components;
    if (components != 1 && components != 3 && components != 4) {
        StoreJpgError(&jerr, "Unsupported JPEG colour space");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(cinfo.output_width) * cinfo.output_height;
    if (pixels * (components == 1 ? 1 : 4) > PlaxonJpg::nDecodeByteLimit) {
        StoreJpgError(&jerr, "Image too large");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Where the stream stood when its size was last asked (which clears a file's end-of-file flag).
    const std::int64_t checkedAt = manager.stream->Tell();
    if (!JpgDataCanHoldPicture(cinfo, manager)) {
        StoreJpgError(&jerr, "Premature end of JPEG file");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
#ifdef JCS_EXTENSIONS
    // The library can hand out blue, green, red itself, straight into the image's rows.
    const bool direct = cinfo.out_color_space == JCS_RGB;
    if (direct) cinfo.out_color_space = JCS_EXT_BGR;
#else
    const bool direct = false;
#endif
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    // The bands the picture is worth, known to whoever the making of its rows is told to.
    const int wanted = (direct || components == 1) && inBands && start >= 0 ? JpgBandsWanted(cinfo) : 1;
    NoteJpgBands(wanted);
    // Every row the library hands out is written whole; rows it does not reach are made white below.
    if (!image.CreateForDecode(width, height, components == 4 ? 32 : components * 8, 0)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (cinfo.out_color_space == JCS_GRAYSCALE) image.MakeGreyPalette();

    const std::size_t rowBytes = image.Info.nRowBytes;
    if (direct || components == 1) {
        int starts[kMaxJpgBands + 1];
        int bands = wanted;
        const std::int64_t end = bands > 1 ? manager.stream->Size() : -1;
        bands = end > start ? PlanJpgBands(cinfo, bands, end - start, starts) : 1;
        if (bands > 1) {
            JpgBandTarget target;
            std::uint8_t* buffer = nullptr;
            bool usable = JpgBytesOf(*manager.stream, start, end, target.bytes);
            if (usable && !target.bytes.data) {
                buffer = AllocLayerBuffer(kJpgChunk);
                owned = buffer;
                usable = buffer != nullptr;
            }
            if (usable) {
                target.bgr = direct;
                target.maxMemory = cinfo.mem->max_memory_to_use;
                target.bottomRow = image.pImageBits;
                target.rowBytes = rowBytes;
                target.width = width;
                target.height = height;
                crew = new (std::nothrow) JpgBandCrew(target, starts, bands - 1);
            }
            if (!crew) {
                FreeLayerBuffer(owned);
                owned = nullptr;
            } else {
                NoteJpgBands(bands);
                // This decoder reads the last band, and then the file's end as it always does, from
                // large buffers (from the stream's small ones the library decodes slower).
                jerr.pub.emit_message = JpgCountWarning;
                StartJpgRangeSource(whole, &cinfo, target.bytes, buffer, JpgBytesTaken(manager, start));
                const auto first = static_cast<JDIMENSION>(starts[bands - 1]);
                if (jpeg_skip_scanlines(&cinfo, first) != first) ++jerr.pub.num_warnings;
            }
        }
        if (!crew) NoteJpgBands(1);
        // Rows from the top of the file go to the image from its top row down.
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = image.pImageBits + static_cast<std::size_t>(height - 1 - (first + i)) * rowBytes;
            if (jpeg_read_scanlines(&cinfo, rows, count) == 0) break;
        }
    } else {
        JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                    static_cast<JDIMENSION>(width * components), 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = height - 1 - static_cast<int>(cinfo.output_scanline);
            if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
            StoreJpgRow(row[0], image.pImageBits + static_cast<std::size_t>(y) * rowBytes, width, components);
        }
    }
    if (cinfo.output_scanline < cinfo.output_height)
        std::memset(image.pImageBits, 0xFF,
                    static_cast<std::size_t>(cinfo.output_height - cinfo.output_scanline) * rowBytes);
    if (crew && cinfo.output_scanline < cinfo.output_height) ++jerr.pub.num_warnings;
    jpeg_finish_decompress(&cinfo);
    if (crew) {
        const bool clean = crew->Join() && jerr.pub.num_warnings == 0;
        if (!clean) {
            jpeg_destroy_decompress(&cinfo);
            return ReadJpgAgainWhole(image, manager, start, crew, owned);
        }
        LeaveJpgStreamAsRead(*manager.stream, start, checkedAt, JpgRangeUsed(whole), whole.bytes.size);
        delete crew;
        crew = nullptr;
        FreeLayerBuffer(owned);
        owned = nullptr;
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool EncodeJpgCore(PlaxonJpg& image, JpgStreamManager& manager, bool grey) {
    jpeg_compress_struct cinfo;
    JpgErrorManager jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpgErrorExit;
    jerr.lastError = image.Info.szLastError;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.client_data = &manager;
    cinfo.dest = &manager.dest;
    const int width = image.Width();
    const int height = image.Height();
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    const int step = image.Bpp() == 32 ? 4 : 3;
#ifdef JCS_EXTENSIONS
    // The library reads blue, green, red (and an unused fourth byte) straight from the image's rows.
    const bool direct = true;
    cinfo.input_components = grey ? 1 : step;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : step == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
#else
    const bool direct = grey;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
#endif
    jpeg_set_defaults(&cinfo);
    // The defaults take the colour space from the input: the file stays YCbCr as for RGB rows.
    if (!grey) jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    jpeg_set_quality(&cinfo, image.Info.nJpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    if (direct) {
        // Rows from the image's top row down; the library only reads them.
        JSAMPROW rows[16];
        const std::size_t rowBytes = image.Info.nRowBytes;
        while (cinfo.next_scanline < cinfo.image_height) {
            const JDIMENSION first = cinfo.next_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.image_height - first);
            Plaxon::AwaitEncodeRows(height - static_cast<int>(first + count), static_cast<int>(count));
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = image.pImageBits +
                          static_cast<std::size_t>(height - 1 - static_cast<int>(first + i)) * rowBytes;
            if (jpeg_write_scanlines(&cinfo, rows, count) == 0) break;
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        return true;
    }

    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                image.Info.nRowBytes + 8, 1);
    for (int y = height - 1; y >= 0; --y) {
        Plaxon::AwaitEncodeRows(y, 1);
        const std::uint8_t* in = image.pImageBits + static_cast<std::size_t>(y) * image.Info.nRowBytes;
        JSAMPLE* out = row[0];
        if (grey) {
            std::memcpy(out, in, static_cast<std::size_t>(width));
        } else {
            for (int x = 0; x < width; ++x, in += step, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool PlaxonJpg::Decode(PlaxonStream& stream) {
    JpgStreamManager manager(&stream);
    return DecodeJpgCore(*this, manager);
}

bool PlaxonJpg::Encode(PlaxonStream& stream) {
    if (!HasImage()) {
        SetLastError("No image to save");
        return false;
    }
    const int bpp = Bpp();
    // Only an 8-bit grey ramp is a one-component picture: 1- and 4-bit images also pass the ramp test
    // (entries 0, 1 or 0..15) but their rows are not one byte a pixel.
    const bool grey = bpp == 8 && HasGreyPalette();
    if (bpp < 24 && !grey) {
        SetLastError("JPEG can save only RGB or GreyScale images");
        return false;
    }
    JpgStreamManager manager(&stream);
    return EncodeJpgCore(*this, manager, grey);
}
