#include "engine/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A failure text of the reader or writer, caught by Decode and Encode.
struct TiffFailure {
    const char* text;
};

constexpr const char* kOpenFailed = "Error encountered while opening TIFF file";
constexpr const char* kNoPage = "Error: page not present in TIFF file";
constexpr const char* kNoRaster = "No space for raster buffer";
constexpr const char* kCorrupted = "Corrupted TIFF file!";
constexpr const char* kUnsupportedCompression = "Unsupported TIFF compression";
constexpr const char* kUnsupportedLayout = "Unsupported TIFF pixel layout";
constexpr const char* kInvalidStream = "invalid file pointer";
constexpr const char* kInitFailed = "initialization fail";
constexpr const char* kSaveFailed = "Error saving TIFF file";
// A directory chain longer than this is treated as ending there (libtiff also detects loops).
constexpr int kMaxPages = 65535;

// What the library's message handlers of one open handle report into.
struct TiffCallContext {
    Plaxon* image;
    bool quietWarnings;
};

void StoreLibraryMessage(TiffCallContext* ctx, const char* kind, const char* module, const char* fmt,
                         va_list ap) {
    char text[256];
    std::vsnprintf(text, sizeof(text), fmt, ap);
    // The platform showed these in a box titled "<module> Error"; here they become the last error text.
    std::string line = std::string(module ? module : "TIFFLIB") + " " + kind + ": " + text;
    ctx->image->SetLastError(line.c_str());
}

int TiffErrorProc(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* ctx = static_cast<TiffCallContext*>(user);
    if (ctx) StoreLibraryMessage(ctx, "Error", module, fmt, ap);
    return 1;  // handled: the process-wide handler (which prints) is not called
}

int TiffWarningProc(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* ctx = static_cast<TiffCallContext*>(user);
    if (ctx && !ctx->quietWarnings) StoreLibraryMessage(ctx, "Warning", module, fmt, ap);
    return 1;
}

PlaxonStream* StreamOf(thandle_t handle) {
    return static_cast<PlaxonStream*>(handle);
}

tmsize_t TiffReadProc(thandle_t handle, void* buffer, tmsize_t n) {
    if (n <= 0) return 0;
    return static_cast<tmsize_t>(StreamOf(handle)->Read(buffer, 1, static_cast<std::size_t>(n)));
}

tmsize_t TiffWriteProc(thandle_t handle, void* data, tmsize_t n) {
    if (n <= 0) return 0;
    return static_cast<tmsize_t>(StreamOf(handle)->Write(data, 1, static_cast<std::size_t>(n)));
}

toff_t TiffSeekProc(thandle_t handle, toff_t offset, int origin) {
    PlaxonStream* stream = StreamOf(handle);
    // libtiff passes relative offsets as unsigned; the cast gives back the signed distance.
    if (stream->Seek(static_cast<std::int64_t>(offset), origin) != 0) return static_cast<toff_t>(-1);
    std::int64_t pos = 0;
    if (stream->GetPos(&pos) != 0 || pos < 0) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(pos);
}

// The stream belongs to the caller (who may still need the bytes written or try another reader).
int TiffCloseProc(thandle_t) {
    return 0;
}

toff_t TiffSizeProc(thandle_t handle) {
    const std::int64_t size = StreamOf(handle)->Size();
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

int TiffMapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void TiffUnmapProc(thandle_t, void*, toff_t) {}

TIFF* TiffClientOpen(PlaxonStream* stream, const char* name, const char* mode, TiffCallContext* ctx) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffErrorProc, ctx);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarningProc, ctx);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(PlaxonTif::nDecodeByteLimit));
    TIFF* tif = TIFFClientOpenExt(name, mode, stream, TiffReadProc, TiffWriteProc, TiffSeekProc,
                                  TiffCloseProc, TiffSizeProc, TiffMapProc, TiffUnmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

TIFF* TiffOpenStream(PlaxonStream* stream, const char* mode, TiffCallContext* ctx) {
    return TiffClientOpen(stream, "TIFF IMAGE", mode, ctx);
}

// Closes the handle when the scope ends, on every way out.
struct TiffHandle {
    TIFF* tif = nullptr;
    ~TiffHandle() {
        if (tif) TIFFClose(tif);
    }
};

// A buffer whose allocation failure is reported instead of thrown as std::bad_alloc.
std::unique_ptr<std::uint8_t[]> AllocBytes(std::int64_t n) {
    if (n <= 0 || n > PlaxonTif::nDecodeByteLimit) return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(n)]);
}

// Sample 0 of pixel x of a raw line whose pixels have `samples` samples of `bits` bits. 16-bit samples are
// in the machine's order (libtiff swaps them) and give their high byte.
inline unsigned RawSample(const std::uint8_t* line, std::int64_t x, int samples, int bits) {
    const std::int64_t index = x * samples;
    switch (bits) {
        case 8:
            return line[index];
        case 16: {
            std::uint16_t v;
            std::memcpy(&v, line + 2 * index, 2);
            return v >> 8;
        }
        default: {
            const std::int64_t bit = index * bits;
            const int shift = 8 - bits - static_cast<int>(bit % 8);
            return (line[bit / 8] >> shift) & ((1u << bits) - 1);
        }
    }
}

// Unpacks one raw line into an engine row of depth 1, 4 or 8 (the row holds at least width pixels).
void UnpackIndexedRow(const std::uint8_t* line, std::uint8_t* row, int width, int samples, int bits,
                      int depth) {
    if (samples == 1 && bits == depth) {
        std::memcpy(row, line, static_cast<std::size_t>((static_cast<std::int64_t>(width) * bits + 7) / 8));
        return;
    }
    if (depth == 8) {
        for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(RawSample(line, x, samples, bits));
    } else if (depth == 4) {
        std::memset(row, 0, static_cast<std::size_t>((width + 1) / 2));
        for (int x = 0; x < width; ++x)
            row[x / 2] |= static_cast<std::uint8_t>(RawSample(line, x, samples, bits) << ((x & 1) ? 0 : 4));
    } else {
        std::memset(row, 0, static_cast<std::size_t>((width + 7) / 8));
        for (int x = 0; x < width; ++x)
            row[x / 8] |= static_cast<std::uint8_t>((RawSample(line, x, samples, bits) & 1) << (7 - x % 8));
    }
}

// Stored position (column, row from the top) of displayed pixel (x, y) for a TIFF orientation, where the
// stored picture is width x height.
inline void StoredPosition(int orientation, int x, int y, int width, int height, int& sx, int& sy) {
    switch (orientation) {
        case 2:
            sx = width - 1 - x, sy = y;
            break;
        case 3:
            sx = width - 1 - x, sy = height - 1 - y;
            break;
        case 4:
            sx = x, sy = height - 1 - y;
            break;
        case 5:
            sx = y, sy = x;
            break;
        case 6:
            sx = y, sy = height - 1 - x;
            break;
        case 7:
            sx = width - 1 - y, sy = height - 1 - x;
            break;
        case 8:
            sx = width - 1 - y, sy = x;
            break;
        default:
            sx = x, sy = y;
            break;
    }
}

int DpiFromResolution(bool present, float value, int unit) {
    if (!present || !std::isfinite(value) || value <= 0) return 0;
    // Pixels per centimetre are rounded (118.11 means 300); inch values keep their integer part.
    const double dpi = unit == RESUNIT_CENTIMETER ? std::floor(value * 2.54 + 0.5) : std::trunc(value);
    if (dpi < 1 || dpi > 1e6) return 0;
    return static_cast<int>(dpi);
}

int OffsetFromPosition(bool present, float value) {
    if (!present || !std::isfinite(value) || std::fabs(value) > 1e9f) return 0;
    return static_cast<int>(value);
}

// Hands every stored line of sample plane 0 (file row order, top first) to storeLine(line, fileRow): strip
// by strip or tile row by tile row. Lines that the file does not hold are left alone.
template <class StoreLine>
void ForEachStoredLine(TIFF* tif, int width, int height, int lineSamples, int bits, StoreLine&& storeLine) {
    const std::int64_t lineBytes = (static_cast<std::int64_t>(width) * lineSamples * bits + 7) / 8;

    if (!TIFFIsTiled(tif)) {
        std::uint32_t rowsPerStrip = 0;
        if (TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) != 1 || rowsPerStrip == 0 ||
            rowsPerStrip > static_cast<std::uint32_t>(height))
            rowsPerStrip = static_cast<std::uint32_t>(height);
        // The buffer comes from libtiff's own strip size; only whole lines inside what was decoded are used.
        const std::int64_t stripSize = static_cast<std::int64_t>(TIFFStripSize64(tif));
        auto strip = AllocBytes(stripSize);
        if (!strip) throw TiffFailure{kNoRaster};
        const std::uint32_t stripCount = TIFFNumberOfStrips(tif);
        for (std::uint32_t first = 0; first < static_cast<std::uint32_t>(height); first += rowsPerStrip) {
            const std::uint32_t index = TIFFComputeStrip(tif, first, 0);
            if (index >= stripCount) throw TiffFailure{kCorrupted};
            const tmsize_t got =
                TIFFReadEncodedStrip(tif, index, strip.get(), static_cast<tmsize_t>(stripSize));
            if (got < 0) throw TiffFailure{kCorrupted};
            const std::int64_t rows = std::min<std::int64_t>({static_cast<std::int64_t>(rowsPerStrip),
                                                              height - static_cast<std::int64_t>(first),
                                                              static_cast<std::int64_t>(got) / lineBytes});
            for (std::int64_t r = 0; r < rows; ++r)
                storeLine(strip.get() + r * lineBytes,
                          static_cast<int>(first + static_cast<std::uint32_t>(r)));
        }
        return;
    }

    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    // Tiles must start on whole bytes of the line (the format asks for widths in multiples of 16).
    if (tileWidth == 0 || tileLength == 0 ||
        (static_cast<std::int64_t>(tileWidth) * lineSamples * bits) % 8 != 0)
        throw TiffFailure{kUnsupportedLayout};
    const std::int64_t tileSize = static_cast<std::int64_t>(TIFFTileSize64(tif));
    const std::int64_t tileRowBytes = static_cast<std::int64_t>(TIFFTileRowSize64(tif));
    const std::int64_t bandRows = std::min<std::int64_t>(tileLength, height);
    auto tile = AllocBytes(tileSize);
    auto band = AllocBytes(lineBytes * bandRows);
    if (!tile || !band || tileRowBytes <= 0) throw TiffFailure{kNoRaster};
    const std::int64_t tileStep = static_cast<std::int64_t>(tileWidth) * lineSamples * bits / 8;
    for (std::int64_t y0 = 0; y0 < height; y0 += tileLength) {
        const std::int64_t rows = std::min<std::int64_t>(tileLength, height - y0);
        std::memset(band.get(), 0, static_cast<std::size_t>(lineBytes * bandRows));
        for (std::int64_t x0 = 0, column = 0; x0 < width; x0 += tileWidth, ++column) {
            const std::uint32_t index =
                TIFFComputeTile(tif, static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), 0, 0);
            const tmsize_t got = TIFFReadEncodedTile(tif, index, tile.get(), static_cast<tmsize_t>(tileSize));
            if (got < 0) throw TiffFailure{kCorrupted};
            const std::int64_t offset = column * tileStep;
            const std::int64_t copy = std::min(tileRowBytes, lineBytes - offset);
            for (std::int64_t r = 0; r < rows; ++r) {
                if (r * tileRowBytes + copy > got) break;
                std::memcpy(band.get() + r * lineBytes + offset, tile.get() + r * tileRowBytes,
                            static_cast<std::size_t>(copy));
            }
        }
        for (std::int64_t r = 0; r < rows; ++r)
            storeLine(band.get() + r * lineBytes, static_cast<int>(y0 + r));
    }
}

}  // namespace

// ---- reading ----------------------------------------------------------------------------------------

bool PlaxonTif::Decode(PlaxonStream& stream) {
    TiffCallContext ctx{this, true};
    try {
        TiffHandle handle;
        handle.tif = TiffOpenStream(&stream, "rb", &ctx);
        if (!handle.tif) throw TiffFailure{kOpenFailed};

        int pages = 1;
        while (pages < kMaxPages && TIFFReadDirectory(handle.tif)) ++pages;
        Info.nFrameCount = pages;
        if (Info.nFrame < 0 || Info.nFrame >= pages ||
            !TIFFSetDirectory(handle.tif, static_cast<tdir_t>(Info.nFrame)))
            throw TiffFailure{kNoPage};
        DecodePage(handle.tif);
        return true;
    } catch (const TiffFailure& failure) {
        if (failure.text != Info.szLastError) SetLastError(failure.text);
        return false;
    }
}

namespace {

// Whether the file is large enough to code the page's samples at the best ratio its compression can
// reach (PackBits 128 bytes from 2, LZW at most 4096 from 12 bits, Deflate about 1032 to 1, JPEG 64
// samples from 2 bits); the fax codings and codecs without such a bound are let through. A few
// hundred bytes declaring a huge page are refused before its picture is allocated.
bool TiffDataCanHoldPicture(TIFF* tif, std::uint16_t compression) {
    std::int64_t ratio = 0;
    switch (compression) {
        case COMPRESSION_NONE:
            ratio = 1;
            break;
        case COMPRESSION_PACKBITS:
            ratio = 64;
            break;
        case COMPRESSION_LZW:
            ratio = 2731;
            break;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            ratio = 1032;
            break;
        case COMPRESSION_JPEG:
            ratio = 256;
            break;
        default:
            return true;
    }
    const std::int64_t fileBytes = StreamOf(TIFFClientdata(tif))->Size();
    if (fileBytes < 0) return true;
    std::uint32_t height = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::int64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const auto line = static_cast<std::int64_t>(TIFFScanlineSize64(tif));
    if (line <= 0) return true;
    // Compared by division: the product of the sides may pass 64 bits.
    const std::int64_t room = fileBytes * ratio + ratio;
    return line <= room / height && line * height <= room / planes;
}

}  // namespace

void PlaxonTif::DecodePage(TIFF* tif) {
    std::uint16_t compression = COMPRESSION_NONE, samples = 1, bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG, unit = RESUNIT_INCH;
    std::uint32_t width = 0, height = 0;
    float xres = 0, yres = 0, xpos = 0, ypos = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool hasXRes = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) == 1;
    const bool hasYRes = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) == 1;
    const bool hasXPos = TIFFGetField(tif, TIFFTAG_XPOSITION, &xpos) == 1;
    const bool hasYPos = TIFFGetField(tif, TIFFTAG_YPOSITION, &ypos) == 1;

    // Debian's libtiff carries these two codecs; the system does not read them.
    if (compression == COMPRESSION_OJPEG || compression == COMPRESSION_PIXARLOG ||
        !TIFFIsCODECConfigured(compression))
        throw TiffFailure{kUnsupportedCompression};
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) throw TiffFailure{kCorrupted};
    if (samples == 0) throw TiffFailure{kCorrupted};

    const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    const bool palette = photometric == PHOTOMETRIC_PALETTE;
    // A palette of more than 8 bits would need more than the 256 entries an engine image has.
    if (palette && bits > 8) throw TiffFailure{kUnsupportedLayout};
    const bool indexedBits = bits == 1 || bits == 2 || bits == 4 || bits == 8 || (grey && bits == 16);
    const bool indexed = (grey || palette) && indexedBits;

    DibHeader.biClrUsed = 0;
    Info.nBkgndIndex = -1;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // The picture's size is checked against the decode limit before anything is allocated: a few hundred
    // bytes of header may claim gigabytes of pixels.
    const int outDepth = indexed ? (bits == 1 ? 1 : bits == 4 ? 4 : 8) : 24;
    if (DibRowBytes(outDepth, w) * static_cast<std::int64_t>(h) > nDecodeByteLimit)
        throw TiffFailure{"Image too large"};
    if (!TiffDataCanHoldPicture(tif, compression)) throw TiffFailure{kCorrupted};
    if (indexed) {
        const int depth = bits == 1 ? 1 : bits == 4 ? 4 : 8;
        // The reader writes every row the file holds and makes the others white.
        if (!CreateForDecode(w, h, depth, kFormatTiff)) throw TiffFailure{Info.szLastError};
        // The levels of the file's values: 16-bit samples are narrowed to 8 bits first.
        const int levels = bits >= 8 ? 256 : 1 << bits;
        RGBQUAD pal[256] = {};
        if (grey && bits == 1) {
            const int white = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 1;
            pal[white].rgbBlue = pal[white].rgbGreen = pal[white].rgbRed = 255;
        } else if (grey) {
            for (int i = 0; i < levels; ++i) {
                const int step = 255 / (levels - 1);
                const int v = photometric == PHOTOMETRIC_MINISWHITE ? 255 - i * step : i * step;
                pal[i].rgbBlue = pal[i].rgbGreen = pal[i].rgbRed = static_cast<std::uint8_t>(v);
            }
        } else {
            std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 1 && red && green && blue) {
                bool wide = false;
                for (int i = 0; i < levels; ++i)
                    wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
                auto narrow = [wide](std::uint16_t v) {
                    return static_cast<std::uint8_t>(wide ? v * 255u / 65535u : v);
                };
                for (int i = 0; i < levels; ++i) {
                    pal[i].rgbRed = narrow(red[i]);
                    pal[i].rgbGreen = narrow(green[i]);
                    pal[i].rgbBlue = narrow(blue[i]);
                }
            }
        }
        SetPalette(pal, 1 << depth);
        ReadIndexedPixels(tif, bits, planar == PLANARCONFIG_SEPARATE ? 1 : samples);
    } else {
        // Plain 8-bit RGB is read as stored, every row the file holds written and the others made white;
        // everything else goes through libtiff's RGBA conversion.
        const bool plain =
            photometric == PHOTOMETRIC_RGB && bits == 8 && samples == 3 && planar == PLANARCONFIG_CONTIG;
        if (!(plain ? CreateForDecode(w, h, 24, kFormatTiff) : Create(w, h, 24, kFormatTiff)))
            throw TiffFailure{Info.szLastError};
        if (plain)
            ReadRgbPixels(tif);
        else
            ReadTrueColourPixels(tif);
    }

    ApplyOrientation(orientation);
    int xdpi = DpiFromResolution(hasXRes, xres, unit);
    int ydpi = DpiFromResolution(hasYRes, yres, unit);
    if (orientation >= 5 && orientation <= 8) std::swap(xdpi, ydpi);
    // A missing resolution keeps the default rather than carrying 0 dpi into later saves.
    if (xdpi > 0) SetXDpi(xdpi);
    if (ydpi > 0) SetYDpi(ydpi);
    Info.nXOffset = OffsetFromPosition(hasXPos, xpos);
    Info.nYOffset = OffsetFromPosition(hasYPos, ypos);
}

namespace {

// Rows of an image made with CreateForDecode that no stored line reached: white, as Create leaves them.
void WhitenRowsNotStored(const std::vector<std::uint8_t>& stored, std::uint8_t* bits, std::size_t rowBytes) {
    const int height = static_cast<int>(stored.size());
    for (int fileRow = 0; fileRow < height; ++fileRow)
        if (!stored[static_cast<std::size_t>(fileRow)])
            std::memset(bits + static_cast<std::size_t>(height - 1 - fileRow) * rowBytes, 0xFF, rowBytes);
}

}  // namespace

void PlaxonTif::ReadIndexedPixels(TIFF* tif, int bits, int lineSamples) {
    const int width = Width(), height = Height(), depth = Bpp();
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(height), 0);
    ForEachStoredLine(tif, width, height, lineSamples, bits, [&](const std::uint8_t* line, int fileRow) {
        std::uint8_t* row = pImageBits + static_cast<std::size_t>(height - 1 - fileRow) * Info.nRowBytes;
        UnpackIndexedRow(line, row, width, lineSamples, bits, depth);
        stored[static_cast<std::size_t>(fileRow)] = 1;
    });
    WhitenRowsNotStored(stored, pImageBits, Info.nRowBytes);
}

void PlaxonTif::ReadRgbPixels(TIFF* tif) {
    const int width = Width(), height = Height();
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(height), 0);
    ForEachStoredLine(tif, width, height, 3, 8, [&](const std::uint8_t* line, int fileRow) {
        std::uint8_t* out = pImageBits + static_cast<std::size_t>(height - 1 - fileRow) * Info.nRowBytes;
        for (int x = 0; x < width; ++x, line += 3, out += 3) {
            out[0] = line[2];
            out[1] = line[1];
            out[2] = line[0];
        }
        stored[static_cast<std::size_t>(fileRow)] = 1;
    });
    WhitenRowsNotStored(stored, pImageBits, Info.nRowBytes);
}

void PlaxonTif::ReadTrueColourPixels(TIFF* tif) {
    const int width = Width(), height = Height();
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) throw TiffFailure{kCorrupted};
    const std::int64_t rasterBytes = static_cast<std::int64_t>(width) * height * 4;
    auto raster = AllocBytes(rasterBytes);
    if (!raster) throw TiffFailure{kNoRaster};
    // libtiff's RGBA interface multiplies unassociated alpha into the colours. The picture's own
    // colours are wanted, as every other format gives them: the first extra sample is declared
    // associated (in memory only), so the colours come through as stored, and colours that were stored
    // associated get the alpha divided out below.
    bool associated = false;
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount >= 1 &&
        extraTypes) {
        associated = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
        if (extraTypes[0] == EXTRASAMPLE_UNASSALPHA) {
            std::vector<std::uint16_t> types(extraTypes, extraTypes + extraCount);
            types[0] = EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extraCount, types.data());
        }
    }
    TIFFRGBAImage rgba;
    if (!TIFFRGBAImageBegin(&rgba, tif, 1, message)) throw TiffFailure{kCorrupted};
    associated = associated && rgba.alpha == EXTRASAMPLE_ASSOCALPHA;
    // Rows in stored order, top first: the orientation is applied afterwards for every kind of picture.
    rgba.orientation = ORIENTATION_TOPLEFT;
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    auto* pixels = reinterpret_cast<std::uint32_t*>(raster.get());
    const int ok = TIFFRGBAImageGet(&rgba, pixels, static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height));
    TIFFRGBAImageEnd(&rgba);
    if (!ok) throw TiffFailure{kCorrupted};
    for (int r = 0; r < height; ++r) {
        const std::uint32_t* in = pixels + static_cast<std::size_t>(r) * width;
        std::uint8_t* out = pImageBits + static_cast<std::size_t>(height - 1 - r) * Info.nRowBytes;
        for (int x = 0; x < width; ++x, out += 3) {
            const std::uint32_t p = in[x];
            std::uint32_t b = TIFFGetB(p), g = TIFFGetG(p), red = TIFFGetR(p);
            const std::uint32_t a = TIFFGetA(p);
            if (associated && a < 255) {
                auto divide = [a](std::uint32_t v) {
                    return a == 0 ? 0u : std::min<std::uint32_t>(255u, (v * 255u + a / 2) / a);
                };
                b = divide(b);
                g = divide(g);
                red = divide(red);
            }
            out[0] = static_cast<std::uint8_t>(b);
            out[1] = static_cast<std::uint8_t>(g);
            out[2] = static_cast<std::uint8_t>(red);
        }
    }
}

void PlaxonTif::ApplyOrientation(int orientation) {
    if (orientation < 2 || orientation > 8 || !HasImage()) return;
    const int width = Width(), height = Height(), bpp = Bpp();
    const bool turned = orientation >= 5;
    const int outWidth = turned ? height : width, outHeight = turned ? width : height;
    Plaxon out(outWidth, outHeight, bpp, kFormatTiff);
    if (!out.HasImage()) throw TiffFailure{kNoRaster};
    if (bpp <= 8) out.SetPalette(GetPalette(), static_cast<int>(DibHeader.biClrUsed));
    const int step = bpp / 8;
    for (int y = 0; y < outHeight; ++y) {
        const int outRow = outHeight - 1 - y;
        std::uint8_t* dst = out.pImageBits + static_cast<std::size_t>(outRow) * out.Info.nRowBytes;
        for (int x = 0; x < outWidth; ++x) {
            int sx, sy;
            StoredPosition(orientation, x, y, width, height, sx, sy);
            const int srcRow = height - 1 - sy;
            if (bpp <= 8) {
                out.SetPixelIndex(x, outRow, GetPixelIndex(sx, srcRow));
            } else {
                const std::uint8_t* src = pImageBits + static_cast<std::size_t>(srcRow) * Info.nRowBytes +
                                          static_cast<std::size_t>(sx) * step;
                std::memcpy(dst + static_cast<std::size_t>(x) * step, src, static_cast<std::size_t>(step));
            }
        }
    }
    const ImageInfo keep = Info;
    TakeImageFrom(out);
    const std::uint32_t rowBytes = Info.nRowBytes;
    Info = keep;
    Info.nRowBytes = rowBytes;
    Info.pOwner = nullptr;
}

// ---- writing ----------------------------------------------------------------------------------------

bool PlaxonTif::Encode(PlaxonStream& stream) {
    TiffCallContext ctx{this, false};
    try {
        if (stream.nMode == PlaxonStream::kFile && !stream.pHandle) throw TiffFailure{kInvalidStream};
        if (!HasImage()) throw TiffFailure{kSaveFailed};
        TiffHandle handle;
        handle.tif = TiffOpenStream(&stream, "wb", &ctx);
        if (!handle.tif) throw TiffFailure{kInitFailed};
        WritePage(handle.tif, false, 0, 1);
        // The directory is written here; a failure means the file is incomplete.
        if (!TIFFFlush(handle.tif)) throw TiffFailure{kSaveFailed};
        TIFFClose(handle.tif);
        handle.tif = nullptr;
        if (stream.Flush() != 0 || stream.Error()) throw TiffFailure{kSaveFailed};
        return true;
    } catch (const TiffFailure& failure) {
        if (failure.text != Info.szLastError) SetLastError(failure.text);
        return false;
    }
}

void PlaxonTif::WritePage(TIFF* tif, bool multiPage, int page, int pageCount) {
    const int bpp = Bpp();
    const int width = Width(), height = Height();
    const bool trueColour = bpp >= 24;
    const std::uint16_t samples = trueColour ? 3 : 1;
    const RGBQUAD* pal = GetPalette();
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    if (bpp == 1) {
        const auto lum = [](const RGBQUAD& q) {
            return (30 * q.rgbRed + 59 * q.rgbGreen + 11 * q.rgbBlue) / 100;
        };
        photometric = lum(pal[0]) < lum(pal[1]) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    } else if (!trueColour) {
        photometric = HasGreyPalette() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
    }

    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(trueColour ? 8 : bpp));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // 0 dpi is no resolution at all; other programs would divide by it.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(Info.nXDpi > 0 ? Info.nXDpi : 72));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(Info.nYDpi > 0 ? Info.nYDpi : 72));
    if (multiPage) {
        char name[32];
        std::snprintf(name, sizeof(name), "Page %d", page);
        TIFFSetField(tif, TIFFTAG_PAGENAME, name);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(page),
                     static_cast<std::uint16_t>(pageCount));
    } else {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0u);
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t red[256] = {}, green[256] = {}, blue[256] = {};
        for (std::uint32_t i = 0; i < DibHeader.biClrUsed && i < 256; ++i) {
            red[i] = static_cast<std::uint16_t>(pal[i].rgbRed * 257);
            green[i] = static_cast<std::uint16_t>(pal[i].rgbGreen * 257);
            blue[i] = static_cast<std::uint16_t>(pal[i].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
    }
    const std::uint16_t compression = bpp == 1     ? COMPRESSION_CCITTFAX3
                                      : bpp == 8   ? COMPRESSION_PACKBITS
                                      : trueColour ? COMPRESSION_JPEG
                                                   : COMPRESSION_NONE;
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (trueColour) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, static_cast<int>(Info.nJpegQuality));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
    }

    // Codecs may change the buffer they are given, so every row goes through a copy.
    const std::size_t lineBytes = trueColour ? static_cast<std::size_t>(width) * 3 : Info.nRowBytes;
    std::vector<std::uint8_t> line(lineBytes + 8);
    const int step = bpp == 32 ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        AwaitEncodeRows(height - 1 - y, 1);
        const std::uint8_t* row = pImageBits + static_cast<std::size_t>(height - 1 - y) * Info.nRowBytes;
        if (trueColour) {
            std::uint8_t* out = line.data();
            for (int x = 0; x < width; ++x, row += step, out += 3) {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
        } else {
            std::memcpy(line.data(), row, Info.nRowBytes);
        }
        if (TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0)
            throw TiffFailure{kSaveFailed};
    }
}
