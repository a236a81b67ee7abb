/*
 * Turns the merged picture of a PSD file into a 24-bit bitmap. LoadFile runs five steps in file
 * order on one shared handle, each leaving the position where the next section begins, and the
 * first result other than kOk ends the chain. Header and resource values go into members that the
 * image step reads: it sizes the planes, fills them, creates the bitmap and has the renderer
 * combine the planes pixel by pixel. The handle is set only while LoadFile runs, so the section
 * steps cannot be called on their own.
 */
#include "engine/psd_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/image_info.h"
#include "engine/layer_table.h"

namespace {

// PSD files of version 1 are at most 30000 pixels either way.
constexpr std::int64_t kMaxSide = 30000;
constexpr int kMaxChannels = 56;
// A PackBits run of two bytes gives at most 128 bytes.
constexpr std::int64_t kPackBitsGain = 64;

// Truncates, so a caller that wants rounding adds 0.5 first. The negated test also sends NaN to 0,
// which keeps the cast within the range of a byte.
std::uint8_t ClampByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<std::uint8_t>(v);
}

// Channels each mode needs for its picture.
int ChannelsNeeded(int mode) {
    // Mode 7 falls to 0 here, so the header accepts it with any channel count; ChannelsUsed
    // decides later whether it can be drawn.
    switch (mode) {
        case 1:
        case 2:
        case 8:
            return 1;
        case 3:
        case 9:
            return 3;
        case 4:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// Gives 0 when n is 0. The bytes 01 2C give 1 * 256 + 44 = 300.
std::uint32_t PsdBigEndianValue(const std::uint8_t* bytes, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
    return v;
}

void PsdCmykToRgb(double c, double m, double y, double k, std::uint8_t& red, std::uint8_t& green,
                  std::uint8_t& blue) {
    // Black covers its share first and the ink covers part of what is left: k 0.2 with ink 0.5
    // covers 0.2 + 0.8 * 0.5 = 0.6, leaving 0.4 * 255 = 102.
    auto channel = [k](double ink) { return ClampByte(std::floor((1 - (k + (1 - k) * ink)) * 255 + 0.5)); };
    red = channel(c);
    green = channel(m);
    blue = channel(y);
}

// Takes X, Y and Z on a scale where white has Y = 100, turns them into linear sRGB with the D65
// matrix, then applies the sRGB transfer curve.
void PsdXyzToRgb(double x, double y, double z, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    x *= 0.01;
    y *= 0.01;
    z *= 0.01;
    const double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                           0.0557 * x - 0.2040 * y + 1.0570 * z};
    std::uint8_t out[3];
    for (int i = 0; i < 3; ++i) {
        const double c = lin[i];
        // Colours outside sRGB can give a negative c. They take the linear branch, so pow never
        // sees a negative base, and the clamp then makes them 0.
        const double g = c > 0.0031308 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c;
        // Scales by 256 and truncates, so the byte values get equal shares of 0..1: 0.5 gives 128,
        // and 1.0 gives 256, which is clamped to 255.
        out[i] = ClampByte(std::trunc(g * 256));
    }
    red = out[0];
    green = out[1];
    blue = out[2];
}

void PsdLabToRgb(double l, double a, double b, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    // The linear branch of the inverse companding removes the 16/116 offset, so L 0 is black.
    auto finv = [](double f) {
        const double f3 = f * f * f;
        return f3 > 0.008856 ? f3 : (f - 16.0 / 116.0) / 7.787;
    };
    // The factors 0.002 and 0.005 are the 1/500 and 1/200 of the CIE formula. L 100 with a and b 0
    // makes all three values 1, which is the D65 white 95.047, 100, 108.883.
    const double fy = (l + 16) / 116;
    const double fx = fy + a * 0.002;
    const double fz = fy - b * 0.005;
    PsdXyzToRgb(finv(fx) * 95.047, finv(fy) * 100, finv(fz) * 108.883, red, green, blue);
}

// ---- life cycle -----------------------------------------------------------------------------------------

void PsdReader::Reset() {
    // Here -1 stands for "not found in the file", while the angle and the display flags get
    // defaults that hold when their resource is absent. The bitmap and the planes are not touched;
    // Release drops those.
    nChannels = -1;
    nHeight = nWidth = -1;
    nDepth = nColorMode = -1;
    nColorDataLength = -1;
    ColorData.clear();
    nIndexedColors = nTransparentIndex = -1;
    bHasResolution = false;
    nXResolution = nYResolution = -1;
    std::fill(std::begin(ChannelInfo), std::end(ChannelInfo), -1);
    std::fill(std::begin(DisplayInfo), std::end(DisplayInfo), -1);
    DisplayFlags[0] = DisplayFlags[1] = 48;
    nCopyright = -1;
    nGlobalAngle = 30;
    nCompression = -1;
}

// Frees the picture data but keeps the header and resource values, which stay readable until
// Reset.
void PsdReader::Release() {
    pBitmap.reset();
    ColorData.clear();
    ColorData.shrink_to_fit();
    Planes.clear();
    Planes.shrink_to_fit();
}

std::unique_ptr<PsdBitmap> PsdReader::DetachBitmap() {
    // The reader's pointer is null afterwards, so a second call returns null until another load
    // succeeds.
    return std::move(pBitmap);
}

int PsdReader::Load(const char* path) {
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    // Returns before LoadFile clears anything, so a picture from an earlier load is still held
    // after a failed open.
    if (!file) return kCannotOpen;
    const int result = LoadFile(file);
    std::fclose(file);
    return result;
}

int PsdReader::LoadFile(std::FILE* file) {
    Release();
    Reset();
    if (!file) return kCannotOpen;
    pFile = file;
    // The PSD may begin part-way into the file. nFileSize becomes the absolute end offset, not the
    // length from here, because Remaining subtracts an absolute position from it.
    const long start = std::ftell(file);
    nFileSize = -1;
    if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        if (end >= start) nFileSize = end;
        std::fseek(file, start, SEEK_SET);
    }
    int result = nFileSize < 0 ? kCannotOpen : ReadHeader();
    try {
        if (result == kOk) result = ReadColorModeData();
        if (result == kOk) result = ReadImageResources();
        if (result == kOk) result = SkipLayerAndMask();
        if (result == kOk) result = ReadImageData();
    } catch (const std::bad_alloc&) {
        // A picture the header allows but memory does not hold: no picture, never a crash.
        result = kNoBitmap;
    }
    // The planes are needed only for rendering. Dropping them here covers the failure paths too,
    // including an allocation that threw half-way.
    Planes.clear();
    Planes.shrink_to_fit();
    pFile = nullptr;
    // A success always comes with a picture.
    if (result == kOk && !pBitmap) result = kBadImageData;
    if (result != kOk) pBitmap.reset();
    return result;
}

// ---- file access ----------------------------------------------------------------------------------------

bool PsdReader::ReadExact(std::uint8_t* out, std::size_t n) {
    return std::fread(out, 1, n, pFile) == n;
}

std::int64_t PsdReader::Remaining() {
    const long pos = std::ftell(pFile);
    // A failed ftell counts as nothing left, so the length checks built on this refuse the data.
    return pos < 0 ? 0 : std::max<std::int64_t>(0, nFileSize - pos);
}

bool PsdReader::Skip(std::int64_t n) {
    // fseek can move past the end of a file without an error, so this test is what detects a
    // truncated section. It also keeps n small enough for the cast to long.
    if (n < 0 || n > Remaining()) return false;
    return std::fseek(pFile, static_cast<long>(n), SEEK_CUR) == 0;
}

// ---- steps ----------------------------------------------------------------------------------------------

int PsdReader::ReadHeader() {
    // The fixed header: signature 4, version 2, zero bytes 6, channels 2, height 4, width 4, depth
    // 2 and mode 2 make 26 bytes.
    std::uint8_t h[26];
    if (!ReadExact(h, sizeof(h))) return kBadHeader;
    if (std::memcmp(h, "8BPS", 4) != 0 || h[4] != 0 || h[5] != 1) return kBadHeader;
    for (int i = 6; i < 12; ++i)
        if (h[i] != 0) return kBadHeader;
    nChannels = static_cast<std::int32_t>(PsdBigEndianValue(h + 12, 2));
    // Height comes before width. Both are held in 64 bits, so a value such as FFFFFFFF stays a
    // large positive number and fails the limit below instead of turning negative.
    nHeight = PsdBigEndianValue(h + 14, 4);
    nWidth = PsdBigEndianValue(h + 18, 4);
    nDepth = static_cast<std::int32_t>(PsdBigEndianValue(h + 22, 2));
    nColorMode = static_cast<std::int32_t>(PsdBigEndianValue(h + 24, 2));
    // Depth is only stored here; ReadImageData refuses the depths that cannot be drawn.
    if (nChannels < 1 || nChannels > kMaxChannels) return kBadHeader;
    if (nWidth < 1 || nHeight < 1 || nWidth > kMaxSide || nHeight > kMaxSide) return kBadHeader;
    // The modes that are drawn need their channels.
    if (nChannels < ChannelsNeeded(nColorMode)) return kBadHeader;
    return kOk;
}

int PsdReader::ReadColorModeData() {
    std::uint8_t b[4];
    if (!ReadExact(b, 4)) return kBadColorModeData;
    nColorDataLength = PsdBigEndianValue(b, 4);
    if (nColorDataLength > Remaining()) return kBadColorModeData;
    // The length alone decides, not the colour mode: 768 is 3 * 256 table bytes. With any other
    // length ColorData stays empty, which RenderPixels tests before it looks up a colour.
    if (nColorDataLength == 768) {
        ColorData.assign(768, 254);
        if (!ReadExact(ColorData.data(), 768)) return kBadColorModeData;
        return kOk;
    }
    // Duotone specifications and other data are not used for the picture.
    return Skip(nColorDataLength) ? kOk : kBadColorModeData;
}

int PsdReader::ReadImageResources() {
    std::uint8_t b[32];
    if (!ReadExact(b, 4)) return kBadResources;
    const std::int64_t length = PsdBigEndianValue(b, 4);
    if (length > Remaining()) return kBadResources;
    // Counts the section bytes accounted for. Each read is first checked against length -
    // consumed, so a damaged block cannot run into the next section.
    std::int64_t consumed = 0;
    while (consumed < length) {
        if (length - consumed < 4 || !ReadExact(b, 4)) return kBadResources;
        consumed += 4;
        // A word that is not the signature is counted and dropped, so the search goes on four
        // bytes further.
        if (std::memcmp(b, "8BIM", 4) != 0) continue;  // only the signature counts
        // id, name length
        if (length - consumed < 3 || !ReadExact(b, 3)) return kBadResources;
        consumed += 3;
        const int id = static_cast<int>(PsdBigEndianValue(b, 2));
        const int nameLength = b[2];
        // The length byte and the name together fill an even number of bytes: an empty name takes
        // 1 + 0 + 1 pad, a name of 3 takes 1 + 3 with no pad.
        const int namePad = (nameLength % 2 == 0) ? 1 : 0;
        if (length - consumed < nameLength + namePad + 4) return kBadResources;
        if (!Skip(nameLength + namePad) || !ReadExact(b, 4)) return kBadResources;
        consumed += nameLength + namePad + 4;
        std::int64_t size = PsdBigEndianValue(b, 4);
        // Block data is padded to an even length, so 5 becomes 6. The sum is made in 64 bits and
        // cannot wrap.
        size += size & 1;
        if (size > length - consumed) return kBadResources;
        // The whole block is counted now. readFixed lowers size by what it reads and the Skip
        // after the switch passes over the rest, so the file position and consumed agree again.
        consumed += size;

        std::uint8_t data[32];
        auto readFixed = [&](std::int64_t need) {
            // A block that is too short is left unread and its members keep their defaults. A new
            // case must not ask for more than the 32 bytes of data.
            if (size < need) return false;
            if (!ReadExact(data, static_cast<std::size_t>(need))) return false;
            size -= need;
            return true;
        };
        bool ok = true;
        switch (id) {
            case 1005:
                if (readFixed(16)) {
                    // Resolutions are 16.16 fixed point and only the whole part is kept, so 72.5
                    // is stored as 72. The vertical one starts at byte 8.
                    nXResolution = static_cast<std::int32_t>(PsdBigEndianValue(data, 2));
                    nYResolution = static_cast<std::int32_t>(PsdBigEndianValue(data + 8, 2));
                    bHasResolution = true;
                }
                break;
            case 1046:
                // The signed cast turns FFFF into -1, the same as no resource, and RenderPixels
                // then assumes 256 colours.
                if (readFixed(2)) nIndexedColors = static_cast<std::int16_t>(PsdBigEndianValue(data, 2));
                break;
            case 1047:
                if (readFixed(2)) nTransparentIndex = static_cast<std::int16_t>(PsdBigEndianValue(data, 2));
                break;
            case 1000:
                if (readFixed(10))
                    for (int i = 0; i < 5; ++i)
                        ChannelInfo[i] = static_cast<std::int16_t>(PsdBigEndianValue(data + 2 * i, 2));
                break;
            case 1007:
                if (readFixed(16)) {
                    for (int i = 0; i < 7; ++i)
                        DisplayInfo[i] = static_cast<std::int16_t>(PsdBigEndianValue(data + 2 * i, 2));
                    DisplayFlags[0] = data[14];
                    DisplayFlags[1] = data[15];
                }
                break;
            case 1034:
                if (readFixed(2)) nCopyright = static_cast<std::int32_t>(PsdBigEndianValue(data, 2));
                break;
            case 1037:
                if (readFixed(4)) nGlobalAngle = static_cast<std::int32_t>(PsdBigEndianValue(data, 4));
                break;
            default:
                break;  // thumbnails (1033, 1036) and the rest are stepped over
        }
        // Whatever is left of the block (a short block is passed over whole).
        ok = ok && Skip(size);
        if (!ok) return kBadResources;
    }
    return consumed == length ? kOk : kBadResources;
}

int PsdReader::SkipLayerAndMask() {
    std::uint8_t b[4];
    if (!ReadExact(b, 4)) return kBadLayerSection;
    const std::int64_t length = PsdBigEndianValue(b, 4);
    return Skip(length) ? kOk : kBadLayerSection;
}

int PsdReader::ChannelsUsed() const {
    // Mode 7 is drawn from three channels, or four when there is a fourth for black; with fewer
    // than three the 0 makes ReadImageData give up. Channels beyond those used are never read,
    // since planes are stored one after another.
    if (nColorMode == 7) return nChannels >= 3 ? std::min(nChannels, 4) : 0;
    return ChannelsNeeded(nColorMode);
}

// Fills exactly one plane. Runs may cross row ends, as the table of row lengths is not consulted.
// The next plane starts at the byte after the last run, so each run must be consumed whole even
// when the plane is already full.
bool PsdReader::DecodePackBits(std::uint8_t* plane, std::size_t planeBytes) {
    std::size_t filled = 0;
    while (filled < planeBytes) {
        const int count = std::fgetc(pFile);
        if (count == EOF) return false;
        // A count below 128 is followed by count + 1 literal bytes, so 2 means 3 bytes. Above 128
        // the next byte is repeated 257 - count times, so 254 means 3 copies. 128 itself does
        // nothing and the loop reads on.
        if (count < 128) {
            const std::size_t n = static_cast<std::size_t>(count) + 1;
            const std::size_t keep = std::min(n, planeBytes - filled);
            if (!ReadExact(plane + filled, keep)) return false;
            // A literal run past the plane's end is read and dropped.
            for (std::size_t i = keep; i < n; ++i)
                if (std::fgetc(pFile) == EOF) return false;
            filled += keep;
        } else if (count > 128) {
            const int value = std::fgetc(pFile);
            if (value == EOF) return false;
            const std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(257 - count), planeBytes - filled);
            std::memset(plane + filled, value, n);
            filled += n;
        }
    }
    return true;
}

int PsdReader::ReadImageData() {
    std::uint8_t b[2];
    if (!ReadExact(b, 2)) return kBadImageData;
    nCompression = static_cast<std::int32_t>(PsdBigEndianValue(b, 2));
    if (nCompression == 2) return kZip;
    if (nCompression == 3) return kZipPrediction;
    if (nCompression != 0 && nCompression != 1) return kUnknownCompression;
    if (nDepth != 8 && nDepth != 16) return kNoBitmap;
    // A colour mode without planes to read gives no picture: its size would come from the header alone.
    if (ChannelsUsed() < 1) return kNoBitmap;

    const std::int64_t n = nDepth / 8;
    const std::int64_t planeBytes = nWidth * nHeight * n;  // at most 30000^2 x 2: 64 bits
    const int used = ChannelsUsed();
    const std::int64_t needed = planeBytes * used;
    if (needed > kMaxBufferBytes) return kNoBitmap;
    if (nCompression == 1) {
        // Passes over the table of packed row lengths, two bytes for each row of every channel in
        // the file, not just those used: 100 rows of 4 channels take 800 bytes.
        if (!Skip(nHeight * nChannels * 2)) return kBadImageData;
        // Compressed data can only fill so much; refuse before allocating for more.
        if (needed > Remaining() * kPackBitsGain) return kBadImageData;
    } else if (needed > Remaining()) {
        return kBadImageData;
    }
    Planes.assign(static_cast<std::size_t>(used), {});
    for (int c = 0; c < used; ++c) {
        Planes[c].resize(static_cast<std::size_t>(planeBytes));
        const bool ok = nCompression == 1 ? DecodePackBits(Planes[c].data(), Planes[c].size())
                                          : ReadExact(Planes[c].data(), Planes[c].size());
        if (!ok) return kBadImageData;
    }
    // Made only after every plane was read in full, so truncated data never yields a partial
    // picture.
    const int result = CreateBitmap(nWidth, nHeight);
    if (result != kOk) return result;
    RenderPixels();
    return kOk;
}

int PsdReader::CreateBitmap(std::int64_t width, std::int64_t height) {
    const std::int64_t rowBytes = DibRowBytes(24, width);
    if (width < 1 || height < 1 || rowBytes * height > kMaxBufferBytes) return kNoBitmap;
    auto bitmap = std::make_unique<PsdBitmap>();
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->bpp = 24;
    // Starts out white, which is what remains when RenderPixels returns without drawing.
    bitmap->rows.assign(static_cast<std::size_t>(rowBytes * height), 0xFF);
    if (bHasResolution) {
        // Dots per inch to dots per metre, dividing by 0.0254 in whole numbers: 72 gives 720000 /
        // 254 = 2834. Without a resolution resource the default 3780 stays.
        bitmap->xPelsPerMeter =
            static_cast<std::int32_t>(static_cast<std::int64_t>(nXResolution) * 10000 / 254);
        bitmap->yPelsPerMeter =
            static_cast<std::int32_t>(static_cast<std::int64_t>(nYResolution) * 10000 / 254);
    }
    pBitmap = std::move(bitmap);
    return kOk;
}

void PsdReader::RenderPixels() {
    if (!pBitmap) return;
    const int used = static_cast<int>(Planes.size());
    const std::size_t n = static_cast<std::size_t>(nDepth / 8);
    // full maps the largest sample to exactly 1. scale is one more, so that the middle sample, 128
    // or 32768, maps to exactly 0 for a and b.
    const double full = n == 2 ? 65535.0 : 255.0;
    const double scale = n == 2 ? 65536.0 : 256.0;
    // Without a colour-count resource the full table of 256 colours is in use.
    const int colours = nIndexedColors == -1 ? 256 : nIndexedColors;
    const bool indexed = nColorMode == 2 && ColorData.size() == 768 && colours >= 1;
    const int mode = nColorMode == 2 && !indexed ? -1 : nColorMode;
    // An indexed picture without a usable table ends here and keeps its white rows; the load still
    // counts as a success.
    if (used == 0 || mode == -1) return;
    const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(24, nWidth));
    const std::size_t width = static_cast<std::size_t>(nWidth);
    for (std::int64_t y = 0; y < nHeight; ++y) {
        // Planes run from the top and the bitmap from the bottom: in a picture 3 rows high, y 0
        // goes to row 2.
        std::uint8_t* row = pBitmap->rows.data() + static_cast<std::size_t>(nHeight - 1 - y) * rowBytes;
        const std::size_t base = static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = (base + x) * n;
            auto value = [&](int c) {
                return static_cast<double>(PsdBigEndianValue(&Planes[c][at], static_cast<int>(n)));
            };
            // Samples are big-endian, so the first byte is the high one; a 16-bit sample ABCD is
            // drawn as AB.
            auto high = [&](int c) { return Planes[c][at]; };
            std::uint8_t r = 255, g = 255, bl = 255;
            switch (mode) {
                case 1:
                case 8:
                    r = g = bl = high(0);
                    break;
                case 2: {
                    const int i = high(0);
                    // The table holds 256 reds, then 256 greens, then 256 blues: index 10 reads
                    // entries 10, 266 and 522. A byte index cannot pass entry 767.
                    r = ColorData[i];
                    g = ColorData[i + 256];
                    bl = ColorData[i + 512];
                    break;
                }
                case 3:
                    r = high(0);
                    g = high(1);
                    bl = high(2);
                    break;
                case 4:
                case 7: {
                    // Samples hold what is left of the paper: full scale is no ink.
                    const double k = used >= 4 ? 1 - value(3) / full : 0;
                    PsdCmykToRgb(1 - value(0) / full, 1 - value(1) / full, 1 - value(2) / full, k, r, g, bl);
                    break;
                }
                case 9:
                    // L covers 0..100 and the other two are shifted to -128..127, so an 8-bit
                    // sample of 0 gives -128 and 255 gives 127.
                    PsdLabToRgb(value(0) * 100 / full, value(1) * 256 / scale - 128,
                                value(2) * 256 / scale - 128, r, g, bl);
                    break;
                default:
                    return;
            }
            // Bitmap pixels are stored blue, green, red.
            row[x * 3] = bl;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = r;
        }
    }
}
