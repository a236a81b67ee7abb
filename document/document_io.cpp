// Opening and saving documents by the extension of their path: raster files become one base layer and
// are saved flattened, the native layered file keeps every layer, and the save-as flow picks the name.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "document/dorndoc.h"
#include "document/file_types.h"
#include "engine/color_quantizer.h"
#include "engine/compose_maps.h"
#include "engine/jpeg_bands.h"
#include "engine/psd_reader.h"
#include "measure/model/sco_format.h"
#include "platform/core/codepage.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

constexpr const char* kMsgNameTooLong = "그림파일명이 너무 깁니다.";
constexpr const char* kMsgCannotOpen = "해당 파일을 열 수 없습니다.";
constexpr const char* kMsgFlattenFailed = "변환을 성공하지 못했습니다.";
constexpr const char* kMsgSaveFailed = "파일을 저장하지 못했습니다.";
constexpr const char* kMsgCannotSaveType = "이 파일 형식으로는 저장할 수 없습니다.";
constexpr const char* kMsgNoPicture = "저장할 그림을 만들지 못했습니다.";
constexpr int kRenderForSave = 4016;
constexpr int kTitleSave = 61441;
constexpr int kTitleSaveCopy = 61444;
constexpr std::uint32_t kSaveDialogFlags = 0x804;
constexpr std::size_t kMaxFileNameChars = 100;

// A picture decoded at 32 bits a pixel (blue, green, red and a fourth byte: CMYK JPEG, BMP of four bytes
// a pixel) becomes 24 bits: a canvas holds true colour or an index, and every later step (flattening,
// each save) expects one of those. The fourth byte is dropped. False when the 24-bit copy cannot be
// had; the image is then unchanged.
bool NarrowToTrueColour(Plaxon& image) {
    if (!image.HasImage() || image.Bpp() != 32) return true;
    const int w = image.Width(), h = image.Height();
    Plaxon narrow(w, h, 24, image.Info.nFormat);
    if (!narrow.HasImage()) return false;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = image.pImageBits + static_cast<std::size_t>(y) * image.Info.nRowBytes;
        std::uint8_t* out = narrow.pImageBits + static_cast<std::size_t>(y) * narrow.Info.nRowBytes;
        for (int x = 0; x < w; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
    }
    const ImageInfo info = image.Info;
    image.TakeImageFrom(narrow);
    if (!image.HasImage()) return false;
    image.Info.nFrame = info.nFrame;
    image.Info.nFrameCount = info.nFrameCount;
    image.Info.nXOffset = info.nXOffset;
    image.Info.nYOffset = info.nYOffset;
    image.SetXDpi(info.nXDpi);
    image.SetYDpi(info.nYDpi);
    return true;
}

// Canvas rows composed at a time when a picture is saved.
constexpr int kSaveBandRows = 16;

#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

// The nearest entry of a canvas palette by |dR| + |dG| + |dB|, the lowest index on ties: the answer of
// Plaxon::NearestCanvasPaletteIndex, with the distances to all entries taken in one pass that the
// compiler vectorises, then the first entry at the smallest distance.
class NearestPaletteEntry {
  public:
    explicit NearestPaletteEntry(const LayerTable& table)
        : count_(table.nPalColors <= 0 || !table.pPalette ? 0 : std::min(table.nPalColors, 256)) {
        for (int i = 0; i < count_; ++i) {
            red_[i] = table.pPalette[i].rgbRed;
            green_[i] = table.pPalette[i].rgbGreen;
            blue_[i] = table.pPalette[i].rgbBlue;
        }
    }
    int Find(QuadColor colour) const {
        return count_ ? Search(QuadRed(colour), QuadGreen(colour), QuadBlue(colour)) : 0;
    }

  private:
    QUILL_AVX2_CLONES int Search(int red, int green, int blue) const {
        std::int16_t d[256];
        const auto r = static_cast<std::int16_t>(red), g = static_cast<std::int16_t>(green),
                   b = static_cast<std::int16_t>(blue);
        std::int16_t best = 9000;
        for (int i = 0; i < count_; ++i) {
            const auto dr = static_cast<std::int16_t>(red_[i] - r),
                       dg = static_cast<std::int16_t>(green_[i] - g),
                       db = static_cast<std::int16_t>(blue_[i] - b);
            d[i] = static_cast<std::int16_t>((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
            best = d[i] < best ? d[i] : best;
        }
        int i = 0;
        while (d[i] != best) ++i;
        return i;
    }
    int count_;
    alignas(64) std::int16_t red_[256] = {};
    alignas(64) std::int16_t green_[256] = {};
    alignas(64) std::int16_t blue_[256] = {};
};

// The nearest palette entry of every colour asked for, each colour searched for once: one slot a
// colour (entry + 1, 0 while not searched), shared by the threads converting rows. A slot only ever
// takes the one value its colour gives, so the order in which threads fill it does not matter.
class PaletteAnswers {
  public:
    explicit PaletteAnswers(const LayerTable& table)
        : nearest_(table), slots_(static_cast<std::uint16_t*>(std::calloc(std::size_t{1} << 24, 2))) {}
    ~PaletteAnswers() { std::free(slots_); }
    PaletteAnswers(const PaletteAnswers&) = delete;
    PaletteAnswers& operator=(const PaletteAnswers&) = delete;
    bool Ok() const { return slots_ != nullptr; }
    std::uint8_t Find(std::uint32_t colour) {
        // The fourth byte takes no part in the search.
        std::atomic_ref<std::uint16_t> slot(slots_[colour & 0xFFFFFFu]);
        std::uint16_t v = slot.load(std::memory_order_relaxed);
        if (v == 0) {
            v = static_cast<std::uint16_t>(nearest_.Find(colour) + 1);
            slot.store(v, std::memory_order_relaxed);
        }
        return static_cast<std::uint8_t>(v - 1);
    }

  private:
    NearestPaletteEntry nearest_;
    std::uint16_t* slots_;
};

// One row of 32-bit composite pixels in the canvas's depth: `out` gets 3 bytes (blue, green, red) a
// pixel, or with 1 byte a pixel the nearest palette entry. The bytes of Plaxon::ConvertCompositeRows.
void ConvertCompositeRow(int width, int bytes, PaletteAnswers* answers, const std::uint32_t* in,
                         std::uint8_t* out) {
    if (bytes == 3) {
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<std::uint8_t>(QuadBlue(in[x]));
            out[1] = static_cast<std::uint8_t>(QuadGreen(in[x]));
            out[2] = static_cast<std::uint8_t>(QuadRed(in[x]));
        }
        return;
    }
    for (int x = 0; x < width; ++x) out[x] = answers->Find(in[x]);
}

// The one layer a save composes when it is the whole picture: the head of the chain is the only visible
// layer, holds true colour on a true-colour canvas and covers the canvas exactly. Composing it alone
// over the cleared canvas is then, pixel by pixel, its colour times its opacity (see BaseLayerRow), so
// the rows need no 32-bit band. Null otherwise.
const LayerRecord* WholePictureLayer(const LayerTable& layers, int head) {
    const int w = layers.nWidth, h = layers.nHeight;
    // The composer maps rows and columns through floats, exact below 2^24.
    if (w <= 0 || h <= 0 || w >= (1 << 24) || h >= (1 << 24) || layers.nPalColors != 0) return nullptr;
    if (head < 0 || head >= kMaxLayers) return nullptr;
    // The walk of ComposeLayerChain: a loop or a slot outside 0..39 ends it.
    bool seen[kMaxLayers] = {};
    for (int i = layers.rec[head].nNext; i >= 0 && i < kMaxLayers && !seen[i]; i = layers.rec[i].nNext) {
        seen[i] = true;
        if (i == head) break;
        if (layers.rec[i].bVisible == 1) return nullptr;
    }
    const LayerRecord& r = layers.rec[head];
    if (r.bVisible != 1 || r.nKind == kLayerText || !LayerBuffersUsable(layers, r)) return nullptr;
    if (r.x != 0 || r.y != 0 || r.nWidth != w || r.nHeight != h) return nullptr;
    return &r;
}

// One storage row of the whole-picture layer as the save composes and converts it: a clear pixel is
// black, an opaque one (factor 1) its own colour, any other each channel times its factor, truncated (the
// base layer's rule in ComposeSpan). `opacity` is the layer's table of factors by alpha.
void BaseLayerRow(int width, const std::uint8_t* bits, const std::uint8_t* alpha, const float* opacity,
                  std::uint8_t* out) {
    bool opaque = opacity[255] == 1.0f;
    std::uint8_t all = 0xFF;
    for (int x = 0; x < width; ++x) all &= alpha[x];
    if (opaque && all == 0xFF) {
        std::memcpy(out, bits, static_cast<std::size_t>(width) * 3);
        return;
    }
    for (int x = 0; x < width; ++x, bits += 3, out += 3) {
        const int t = alpha[x];
        if (t == 0) {
            out[0] = out[1] = out[2] = 0;
            continue;
        }
        const float k = opacity[t];
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(bits[c]) * k));
    }
}

// Storage rows first .. first + count - 1 of the visible layers of the chain from `head`, composed and
// converted to `format`'s depth and palette straight into `out` (where row `first` goes; rows
// DibRowBytes(format depth, width) bytes apart, bottom-up, padding 0xFF), a band of rows at a time: the
// bytes that composing the whole canvas (ComposeCanvas) and converting it (ConvertCompositeRows) give,
// without the canvas-sized 32-bit picture. A 1-byte depth takes its entries from `answers` (made for
// `format`). A depth other than 8 or 24 is not converted and leaves the rows white, as the conversion
// does. Bands do not depend on each other, so they are split over cores. False when a band buffer
// cannot be had.
bool ComposeRowRange(const LayerTable& layers, int head, const LayerTable& format, PaletteAnswers* answers,
                     int first, int count, std::uint8_t* out) {
    const int w = format.nWidth, h = format.nHeight;
    if (w <= 0 || h <= 0 || layers.nWidth != w || layers.nHeight != h || first < 0 || count < 0 ||
        first + count > h)
        return false;
    const std::size_t stride = static_cast<std::size_t>(DibRowBytes(format.nBpp, w));
    const int bytes = format.nBpp / 8;
    if (bytes != 1 && bytes != 3) {
        std::memset(out, 0xFF, stride * static_cast<std::size_t>(count));
        return true;
    }
    if (bytes == 1 && !answers) return false;
    const std::size_t used = static_cast<std::size_t>(bytes) * static_cast<std::size_t>(w);
    if (const LayerRecord* whole = bytes == 3 ? WholePictureLayer(layers, head) : nullptr) {
        const SpanStyle style = MakeSpanStyle(layers, *whole, false, true);
        const auto rowSize = static_cast<std::size_t>(whole->nRowSize);
        // Rows are independent; a picture-sized run is bound by memory, which four cores fill.
#pragma omp parallel for schedule(static) \
    num_threads(4) if (static_cast <std::int64_t>(w) * count >= (1 << 16))
        for (int r = 0; r < count; ++r) {
            const int y = first + r;
            std::uint8_t* row = out + static_cast<std::size_t>(r) * stride;
            BaseLayerRow(w, whole->pBits + static_cast<std::size_t>(y) * rowSize,
                         whole->pTrans + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                         style.opacity, row);
            if (used < stride) std::memset(row + used, 0xFF, stride - used);
        }
        return true;
    }
    const int bands = (count + kSaveBandRows - 1) / kSaveBandRows;
    const bool parallel = static_cast<std::int64_t>(w) * count >= (1 << 16);
    bool ok = true;
#pragma omp parallel if (parallel)
    {
        std::unique_ptr<std::uint32_t[]> band(new (std::nothrow)
                                                  std::uint32_t[static_cast<std::size_t>(w) * kSaveBandRows]);
        if (!band) {
#pragma omp atomic write
            ok = false;
        }
        Plaxon composer;
#pragma omp for schedule(dynamic)
        for (int b = 0; b < bands; ++b) {
            if (!band) continue;
            const int bottom = first + b * kSaveBandRows;  // storage row of the band's bottom row
            const int rows = std::min(kSaveBandRows, first + count - bottom);
            std::fill_n(band.get(), static_cast<std::size_t>(w) * static_cast<std::size_t>(rows), 0u);
            // The band's rows on screen at zoom 1: storage row r is screen row h - 1 - r.
            composer.ComposeLayerChain(head, layers, band.get(), -1, head, 0, 0,
                                       RectI{0, h - bottom - rows, w, h - bottom}, 1.0f, 1.0f);
            for (int r = 0; r < rows; ++r) {
                std::uint8_t* row = out + static_cast<std::size_t>(bottom - first + r) * stride;
                ConvertCompositeRow(w, bytes, answers, band.get() + static_cast<std::size_t>(r) * w, row);
                if (used < stride) std::memset(row + used, 0xFF, stride - used);
            }
        }
    }
    return ok;
}

// ComposeRowRange over the whole canvas. False also when the palette answers cannot be had.
bool ComposeRowsInto(const LayerTable& layers, int head, const LayerTable& format, std::uint8_t* out) {
    std::unique_ptr<PaletteAnswers> answers;
    if (format.nBpp == 8) {
        answers.reset(new (std::nothrow) PaletteAnswers(format));
        if (!answers || !answers->Ok()) return false;
    }
    return ComposeRowRange(layers, head, format, answers.get(), 0, format.nHeight, out);
}

// The rows of a picture that is its one whole-picture layer (see WholePictureLayer), composed into the
// engine picture's rows on a thread of their own while the BMP, JPEG or TIFF encoder writes the rows
// before them: runs of rows in the order the encoder reads them (the bottom row first for BMP, the top
// row first for JPEG and TIFF), each the bytes ComposeRowRange gives, so the picture ends up as composing it
// first would leave it. That composition cannot fail, so the encoder never waits for rows that do not come.
class RowsInTheMaking {
  public:
    RowsInTheMaking(const LayerTable& layers, int head, const LayerTable& format, std::uint8_t* out,
                    bool topFirst)
        : layers_(layers),
          head_(head),
          format_(format),
          out_(out),
          topFirst_(topFirst),
          stride_(static_cast<std::size_t>(DibRowBytes(format.nBpp, format.nWidth))),
          runs_((format.nHeight + kRunRows - 1) / kRunRows) {}
    ~RowsInTheMaking() { Finish(); }
    RowsInTheMaking(const RowsInTheMaking&) = delete;
    RowsInTheMaking& operator=(const RowsInTheMaking&) = delete;

    // Starts the thread and hands the encoders on this thread its hook; when no thread can be had, every
    // row is composed here first.
    void Start() {
        try {
            thread_ = std::thread([this] { Make(); });
        } catch (const std::system_error&) {
            Make();
            return;
        }
        Plaxon::SetEncodeRowsHook(Await, this);
    }
    // Waits for the last run (also when the encoder stopped early) and takes the hook back.
    void Finish() {
        if (!thread_.joinable()) return;
        thread_.join();
        Plaxon::SetEncodeRowsHook(nullptr, nullptr);
    }

    // The run that makes storage row `row`.
    int RunOf(int row) const { return (topFirst_ ? format_.nHeight - 1 - row : row) / kRunRows; }

  private:
    static constexpr int kRunRows = 128;

    void Make() {
        const int h = format_.nHeight;
        for (int run = 0; run < runs_; ++run) {
            const int near = run * kRunRows, far = std::min(h, near + kRunRows);
            const int first = topFirst_ ? h - far : near;
            ComposeRowRange(layers_, head_, format_, nullptr, first, far - near,
                            out_ + static_cast<std::size_t>(first) * stride_);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                made_ = run + 1;
            }
            ready_.notify_all();
        }
    }

    static void Await(void* context, int first, int count) {
        auto* self = static_cast<RowsInTheMaking*>(context);
        const int h = self->format_.nHeight;
        const int lo = std::max(0, first), hi = std::min(h - 1, first + count - 1);
        if (lo > hi) return;
        const int needed = std::max(self->RunOf(lo), self->RunOf(hi));
        std::unique_lock<std::mutex> lock(self->mutex_);
        self->ready_.wait(lock, [&] { return self->made_ > needed; });
    }

    const LayerTable& layers_;
    const int head_;
    const LayerTable& format_;
    std::uint8_t* const out_;
    const bool topFirst_;
    const std::size_t stride_;
    const int runs_;
    std::mutex mutex_;
    std::condition_variable ready_;
    int made_ = 0;
    std::thread thread_;
};

// The octree quantiser fed the canvas's rows (in the canvas's depth) in order, bottom row first, as
// ProcessCanvasBits takes the whole canvas, composed a run of rows at a time so that the whole
// picture is never held. False when a buffer cannot be had or the quantiser refuses the depth.
bool QuantiseComposedRows(const LayerTable& layers, int head, CColorQuantizer& quantizer) {
    const int w = layers.nWidth, h = layers.nHeight;
    const std::size_t stride = static_cast<std::size_t>(DibRowBytes(layers.nBpp, w));
    if (w <= 0 || h <= 0 || stride == 0) return false;
    constexpr int kRunRows = 256;
    const int runRows = std::min(kRunRows, h);
    std::unique_ptr<std::uint8_t[], LayerBufferRelease> rows(
        AllocLayerBuffer(stride * static_cast<std::size_t>(runRows)));
    if (!rows) return false;
    std::unique_ptr<PaletteAnswers> answers;
    if (layers.nBpp == 8) {
        answers.reset(new (std::nothrow) PaletteAnswers(layers));
        if (!answers || !answers->Ok()) return false;
    }
    LayerTable run;
    run.nWidth = w;
    run.nBpp = layers.nBpp;
    run.nPalColors = layers.nPalColors;
    run.pPalette = layers.pPalette;
    bool ok = true;
    for (int first = 0; ok && first < h; first += runRows) {
        const int count = std::min(runRows, h - first);
        ok = ComposeRowRange(layers, head, layers, answers.get(), first, count, rows.get());
        run.nHeight = count;
        ok =
            ok && quantizer.ProcessCanvasBits(run, rows.get(), stride * static_cast<std::size_t>(count)) != 0;
    }
    run.pPalette = nullptr;  // borrowed
    return ok;
}

// Pictures from this size on have their layer's and snapshot A's blocks made while they decode.
constexpr std::size_t kBlocksAheadBytes = 8u << 20;

// Decodes a raster file as Plaxon(file, type) does. An opened picture's rows are then copied into its
// layer and into snapshot A, two blocks of the rows' size whose pages the system would make as the
// copies first touch them. A JPEG decoder reading the whole picture keeps one core busy for a good
// while, so a second thread makes those two blocks as soon as the decoder knows the size, and the copies
// after it only copy (a BMP's rows, and a large baseline JPEG picture's bands, are read over cores
// already, and gained nothing from it). The bytes are the same either way.
Plaxon* DecodeWithLayerBlocksAhead(const char* file, int type) {
#ifdef _OPENMP
    struct Ahead {
        std::mutex lock;
        std::condition_variable changed;
        std::size_t rowBytes = 0;
        bool decoded = false;
    } ahead;
    Plaxon* image = nullptr;
    const int levels = omp_get_max_active_levels();
    // Both threads start parallel work of their own (reading slices, making pages over cores).
    omp_set_max_active_levels(std::max(levels, 2));
#pragma omp parallel num_threads(2)
    {
        if (omp_get_thread_num() == 0) {
            if (omp_get_num_threads() > 1)
                Plaxon::SetDecodeRowsHook(
                    [](void* context, std::size_t bytes) {
                        auto* a = static_cast<Ahead*>(context);
                        // A picture read in bands keeps the cores busy itself: making the blocks beside
                        // it slowed the open on a busy machine, and their pages are made as they are
                        // copied into instead.
                        if (LastJpgBands() > 1) bytes = 1;
                        const std::lock_guard<std::mutex> hold(a->lock);
                        if (a->rowBytes == 0) a->rowBytes = bytes;
                        a->changed.notify_one();
                    },
                    &ahead);
            image = new Plaxon(file, type);
            Plaxon::SetDecodeRowsHook(nullptr, nullptr);
            const std::lock_guard<std::mutex> hold(ahead.lock);
            ahead.decoded = true;
            ahead.changed.notify_one();
        } else {
            std::unique_lock<std::mutex> wait(ahead.lock);
            ahead.changed.wait(wait, [&] { return ahead.rowBytes != 0 || ahead.decoded; });
            const std::size_t bytes = ahead.rowBytes;
            wait.unlock();
            if (bytes >= kBlocksAheadBytes) PrepareLayerBuffers(bytes, 2);
        }
    }
    omp_set_max_active_levels(levels);
    return image;
#else
    return new Plaxon(file, type);
#endif
}

}  // namespace

CDornDoc::FileServices& CDornDoc::FileHooks() {
    static FileServices services;
    return services;
}

int CDornDoc::FileTypeFromExtension(std::u16string_view extension) {
    return ::FileTypeFromExtension(extension);
}

int CDornDoc::LayerRecordSizeForVersion(int version) {
    return ::LayerRecordSizeForVersion(version);
}

void CDornDoc::SetPathName(std::u16string_view path, bool addToRecent) {
    m_strPathName = std::u16string(path);
    m_strTitle = FileNamePart(path);
    if (addToRecent && FileHooks().pathChanged) FileHooks().pathChanged(*this, m_strPathName);
}

// ---- opening ----------------------------------------------------------------------------------------

bool CDornDoc::OnOpenDocument(std::u16string_view path) {
    if (path.empty()) return false;
    const std::u16string extension = GetFileExtension(path);
    if (extension.empty()) return false;
    const int type = ::FileTypeFromExtension(extension);
    if (type == kFileUnknown) return false;
    const std::u16string name = FileNamePart(path);
    if (name.size() >= kMaxFileNameChars) {
        Host().MessageBox(kMsgNameTooLong);
        return false;
    }
    std::fill(std::begin(m_szFileName), std::end(m_szFileName), u'\0');
    std::copy(name.begin(), name.end(), m_szFileName);
    const std::string file = Utf16ToUtf8(path);

    delete m_pImage;
    m_pImage = nullptr;
    bool ok = false;
    if (type == kFileMeasure) {
        m_pImage = new Plaxon(kFormatNone6);
        ok = FileHooks().readScoFile ? FileHooks().readScoFile(*this, file) : ReadScoFile(*this, file);
    } else if (type == kFileNative) {
        m_pImage = new Plaxon(kFormatNone5);
        ok = ReadNativeFile(file) && FinishOpen(m_nHeadLayer) != 0;
    } else {
        if (type == kFilePsd) {
            // The file being opened is decoded here, never a picture some preview left behind.
            PsdReader reader;
            m_pImage = new Plaxon(kFilePsd);
            if (reader.Load(file.c_str()) == PsdReader::kOk && m_pImage->CreateFromBitmap(reader.Bitmap())) {
                m_pImage->Info.nFormat = kFilePsd;
                m_pImage->DibHeader.biXPelsPerMeter = reader.Bitmap()->xPelsPerMeter;
                m_pImage->DibHeader.biYPelsPerMeter = reader.Bitmap()->yPelsPerMeter;
            }
        } else if (type == kFileJpeg) {
            m_pImage = DecodeWithLayerBlocksAhead(file.c_str(), type);
        } else {
            m_pImage = new Plaxon(file.c_str(), type);
        }
        // The blocks made ahead that the open did not take (a picture of another depth, a failure).
        struct ReleaseAhead {
            ~ReleaseAhead() { ReleasePreparedLayerBuffers(); }
        } releaseAhead;
        if (!m_pImage->HasImage() || !NarrowToTrueColour(*m_pImage)) {
            Host().MessageBox(kMsgCannotOpen);
            delete m_pImage;
            m_pImage = nullptr;
            return false;
        }
        ok = OpenRasterAsBackground(path) != 0;
    }
    // The engine's operations (filters, colour passes) run only while its image holds a picture, which
    // the layered types do not decode: it gets the flattened layers, as a raster save leaves it, and
    // keeps the file type that Save proposes.
    if (ok && m_pImage && !m_pImage->HasImage()) {
        const auto format = m_pImage->Info.nFormat;
        LayerTable canvas;
        canvas.nWidth = m_Layers.nWidth;
        canvas.nHeight = m_Layers.nHeight;
        canvas.nBpp = m_Layers.nBpp;
        canvas.nPalColors = m_Layers.nPalColors;
        canvas.nImageType = m_Layers.nImageType;
        canvas.pPalette = m_Layers.pPalette;
        FlattenComposedInto(canvas);
        canvas.pPalette = nullptr;  // borrowed
        if (!m_pImage) m_pImage = new Plaxon(static_cast<int>(format));
        m_pImage->Info.nFormat = format;
    }
    if (ok) SetPathName(path, false);
    return ok;
}

// ---- saving -----------------------------------------------------------------------------------------

bool CDornDoc::OnSaveDocument(std::u16string_view path) {
    m_strSaveFailure.clear();
    const std::u16string extension = GetFileExtension(path);
    if (extension.empty()) {
        RecordSaveFailure(kMsgCannotSaveType);
        return false;
    }
    const int type = ::FileTypeFromExtension(extension);
    const std::string file = Utf16ToUtf8(path);
    switch (type) {
        case kFileNative: {
            RenderCompositeInView(kRenderForSave);
            if (!WriteNativeFile(file)) {
                RecordSaveFailure(kMsgNoPicture);  // when the writer gave no reason of its own
                return false;
            }
            m_bDocModified = 0;
            SetModifiedFlag(false);
            return true;
        }
        case kFileMeasure:
            if (FileHooks().writeScoFile ? FileHooks().writeScoFile(*this, file) : WriteScoFile(*this, file))
                return true;
            RecordSaveFailure(kMsgNoPicture);
            return false;
        case kFileJpeg:
        case kFileBmp:
        case kFileGif:
        case kFileTiff:
            return SaveRasterFile(file, type);
        default:
            RecordSaveFailure(
                kMsgCannotSaveType);  // PCX and PSD are read only; unknown types cannot be written
            return false;
    }
}

bool CDornDoc::SaveRasterFile(const std::string& utf8Path, int type) {
    if (!IsLayerInChain(m_nHeadLayer)) return SaveFailed(kMsgNoPicture);
    // The composite is converted to canvas rows of 1 or 3 bytes a pixel (or packed indices); any other
    // depth would give a white picture, so such a canvas is not saved at all.
    const int depth = m_Layers.nBpp;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return SaveFailed(kMsgNoPicture);
    if (Host().HasLayerPanel()) Host().RefreshPanel();

    // The picture is flattened in the depth and palette it is written with; the document's own canvas
    // (depth, colour count and palette) stays as it is.
    LayerTable format;
    format.nWidth = m_Layers.nWidth;
    format.nHeight = m_Layers.nHeight;
    format.nBpp = m_Layers.nBpp;
    format.nPalColors = m_Layers.nPalColors;
    format.nImageType = m_Layers.nImageType;
    format.pPalette = m_Layers.pPalette;
    std::vector<RGBQUAD> gifPalette;
    if (type == kFileGif) {
        CColorQuantizer quantizer(256, 8);
        if (!QuantiseComposedRows(m_Layers, m_nHeadLayer, quantizer)) {
            format.pPalette = nullptr;
            return SaveFailed(kMsgNoPicture);
        }
        gifPalette.assign(256, RGBQUAD{});
        quantizer.GetColorTable(gifPalette.data(), 256);
        format.nBpp = 8;
        format.nPalColors = 256;
        format.pPalette = gifPalette.data();
    }
    // A one-layer true-colour picture is composed while BMP, JPEG and TIFF write it (see RowsInTheMaking).
    const bool composeWhileWriting = (type == kFileBmp || type == kFileJpeg || type == kFileTiff) &&
                                     format.nBpp == 24 &&
                                     WholePictureLayer(m_Layers, m_nHeadLayer) != nullptr;
    const int flattened = FlattenComposedInto(format, composeWhileWriting);
    format.pPalette = nullptr;  // borrowed
    if (flattened < 0) return SaveFailed(kMsgNoPicture);
    if (flattened == 0) return false;  // FlattenComposedInto has said so
    RowsInTheMaking making(m_Layers, m_nHeadLayer, format, m_pImage->pImageBits, type != kFileBmp);
    if (composeWhileWriting) making.Start();
    m_pImage->SetLastError("");
    const bool saved = m_pImage->SaveFile(utf8Path.c_str(), type);
    making.Finish();
    ShowImageInfo();
    if (!saved) {
        RecordSaveFailure(*m_pImage->LastError() ? m_pImage->LastError() : kMsgSaveFailed);
        return false;
    }
    m_bDocModified = 0;
    SetModifiedFlag(false);
    return true;
}

bool CDornDoc::FlattenLayers() {
    LayerTable format;
    format.nWidth = m_Layers.nWidth;
    format.nHeight = m_Layers.nHeight;
    format.nBpp = m_Layers.nBpp;
    format.nPalColors = m_Layers.nPalColors;
    format.nImageType = m_Layers.nImageType;
    format.pPalette = m_Layers.pPalette;
    const bool ok = FlattenInto(format);
    format.pPalette = nullptr;
    return ok;
}

bool CDornDoc::FlattenInto(const LayerTable& format) {
    if (!IsValidLayerIndex(m_nHeadLayer)) return false;
    const std::int64_t size =
        DibRowBytes(format.nBpp, format.nWidth) * static_cast<std::int64_t>(format.nHeight);
    // A white image (what Create gives) that the composite's rows are converted into directly.
    auto image = std::make_unique<Plaxon>(format.nWidth, format.nHeight, format.nBpp, format.nImageType);
    if (size <= 0 || size > kMaxBufferBytes || !image->HasImage() ||
        image->DibHeader.biSizeImage != static_cast<std::uint64_t>(size)) {
        Host().MessageBox(kMsgFlattenFailed);
        return false;
    }
    if (m_pComposite)
        Plaxon::ConvertCompositeRows(format, format.nBpp, image->pImageBits,
                                     reinterpret_cast<const std::uint32_t*>(m_pComposite));
    if (format.nPalColors > 0 && format.pPalette) image->SetPalette(format.pPalette, format.nPalColors);
    if (!m_pImage) m_pImage = new Plaxon(format.nImageType);
    m_pImage->TakeImageFrom(*image);
    return m_pImage->HasImage();
}

int CDornDoc::FlattenComposedInto(const LayerTable& format, bool rowsLater) {
    if (!IsValidLayerIndex(m_nHeadLayer)) return 0;
    const std::int64_t size =
        DibRowBytes(format.nBpp, format.nWidth) * static_cast<std::int64_t>(format.nHeight);
    // The engine image is replaced below: the new picture takes over its block where that has the
    // new picture's layout (no fresh pages for a picture-sized block), and otherwise the old block goes
    // first, so that the old and the new picture are never held at once. A failure leaves the engine
    // image without a picture until the next flatten. Every byte of the rows is written by the
    // composition below.
    auto image = std::make_unique<Plaxon>(format.nImageType);
    const bool sized = size > 0 && size <= kMaxBufferBytes;
    bool made = false;
    if (m_pImage) {
        made = sized && image->CreateForDecodeFrom(*m_pImage, format.nWidth, format.nHeight, format.nBpp,
                                                   format.nImageType);
        Plaxon none(format.nImageType);
        m_pImage->TakeImageFrom(none);
    } else {
        made = sized && image->CreateForDecode(format.nWidth, format.nHeight, format.nBpp, format.nImageType);
    }
    if (!made || image->DibHeader.biSizeImage != static_cast<std::uint64_t>(size)) {
        Host().MessageBox(kMsgFlattenFailed);
        return 0;
    }
    if (!rowsLater && !ComposeRowsInto(m_Layers, m_nHeadLayer, format, image->pImageBits)) return -1;
    if (format.nPalColors > 0 && format.pPalette) image->SetPalette(format.pPalette, format.nPalColors);
    if (!m_pImage) m_pImage = new Plaxon(format.nImageType);
    m_pImage->TakeImageFrom(*image);
    return m_pImage->HasImage() ? 1 : 0;
}

void CDornDoc::RenderCompositeInView(int request) {
    if (request == kRenderForSave) {
        // Composed here rather than by a view's paint: the document being saved is the one composed,
        // whichever window is active or whether it is shown at all.
        FreeLayerBuffer(m_pComposite);
        m_pComposite = nullptr;
        if (!IsLayerInChain(m_nHeadLayer)) return;
        m_nRenderStart = m_nHeadLayer;
        m_nRenderLayer2 = -1;
        // Composed straight into the document's buffer, as ComposeCanvas would into its own.
        const int w = m_Layers.nWidth, h = m_Layers.nHeight;
        const std::int64_t bytes = static_cast<std::int64_t>(w) * h * 4;
        if (w > 0 && h > 0 && bytes <= kMaxBufferBytes) {
            m_pComposite = AllocLayerBufferFilled(static_cast<std::size_t>(bytes), 0);
            if (m_pComposite) {
                Plaxon composer;
                composer.ComposeLayerChain(m_nHeadLayer, m_Layers,
                                           reinterpret_cast<std::uint32_t*>(m_pComposite), -1, m_nHeadLayer,
                                           0, 0, RectI{0, 0, w, h}, 1.0f, 1.0f);
            }
        }
        if (Host().HasLayerPanel()) Host().RefreshPanel();
        return;
    }
    if (!Host().IsActiveDocument(*this)) return;
    m_nRenderStart = m_nHeadLayer;
    m_nRenderLayer2 = -1;
    Host().ClearViewSelection(*this);
    Host().RequestPostOperation(*this, kPostFlatten);
    Host().InvalidateView(*this, false);
    if (Host().HasLayerPanel()) Host().RefreshPanel();
}

// ---- save as ----------------------------------------------------------------------------------------

bool CDornDoc::DoSave(std::u16string_view path, bool replace) {
    const bool wasModified = IsModified();
    const std::uint8_t wasDocModified = m_bDocModified;
    const int format = m_pImage ? static_cast<int>(m_pImage->Info.nFormat) : static_cast<int>(kFileJpeg);
    std::u16string name(path);
    if (name.empty() || !CanSaveFileType(format)) {
        name = m_strPathName;
        if (replace && name.empty()) {
            name = m_strTitle;
            if (name.find_first_of(u"#%;/\\") != std::u16string::npos) name = u"UntitledImage";
            if (format != kFileJpeg) name += DefaultExtensionOf(format);
        }
        if (!FileHooks().askSaveImagePath) return false;
        SaveDialogRequest request;
        request.name = name;
        request.titleId = replace ? kTitleSave : kTitleSaveCopy;
        request.flags = kSaveDialogFlags;
        request.preselectedType = format;
        request.chosenType = format;
        if (!FileHooks().askSaveImagePath(request)) return false;
        name = request.name;
        if (name.empty()) return false;
        const std::size_t tail = name.size() > 5 ? name.size() - 5 : 0;
        if (name.find(u'.', tail) == std::u16string::npos) name += DefaultExtensionOf(request.chosenType);
    }
    Host().BeginWaitCursor();
    const bool saved = OnSaveDocument(name);
    Host().EndWaitCursor();
    // A failed save wrote nothing over the target (saves go through a temporary file), so there is no
    // partly written file to remove, and an existing file is never deleted. The user is told which file
    // and why; the document stays as it was, modified.
    if (!saved) {
        if (!m_strSaveFailure.empty())
            Host().MessageBox(std::string(kMsgSaveFailed) + "\n" + Utf16ToUtf8(name) + "\n" +
                              m_strSaveFailure);
        return false;
    }
    if (replace) {
        SetPathName(name);
    } else {
        SetModifiedFlag(wasModified);
        m_bDocModified = wasDocModified;
    }
    return true;
}
