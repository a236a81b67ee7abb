/*
 * Carries a bitmap and its mask to and from the system clipboard. PutBitmap offers the exact
 * bitmap bytes and the mask under private types, plus a plain image for other programs. GetBitmap
 * prefers the private bytes and converts a plain image only when they are absent. The two
 * conversion functions between packed bitmaps and QImage serve these paths and hold no state.
 */
#include "platform/qt/clipboard_qt.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cmath>
#include <cstring>

// PutBitmap and GetBitmap must agree on these names, also between two running copies of the
// program, or the exact bytes are not found.
const QString QtClipboard::kDibType = QStringLiteral("application/x-quillmere-dib");
const QString QtClipboard::kMaskType = QStringLiteral("application/x-quillmere-clipmask");

namespace {

// The same ceiling the engine keeps on one image block.
constexpr std::int64_t kMaxBlockBytes = 0x7FFFFFFF;
// Stands in the header's horizontal resolution field (offset 24) and says that the fourth byte of
// a 32-bit pixel is alpha.
constexpr std::int32_t kMarkerLayerWithAlpha = -2;
// About 72 dots per inch: 72 / 0.0254 is 2834.6.
constexpr std::int32_t kDefaultPelsPerMeter = 2835;

// Joins single bytes, so neither alignment nor the machine's byte order matters.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
// bytes for 15 of colour.
std::int64_t RowBytes(int bpp, std::int64_t width) {
    return (bpp * width + 31) / 32 * 4;
}

// Null when no GUI application is running, as in a console process; the callers then answer false.
QClipboard* SystemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

}  // namespace

QImage PackedDibToImage(const std::vector<std::uint8_t>& dib, const std::vector<std::uint8_t>& mask,
                        int maskWidth, int maskHeight) {
    // The fixed fields read below all lie within these 40 bytes.
    if (dib.size() < 40) return {};
    const std::uint8_t* h = dib.data();
    const std::uint32_t headerSize = U32(h);
    const auto width = static_cast<std::int32_t>(U32(h + 4));
    const auto rawHeight = static_cast<std::int32_t>(U32(h + 8));
    const int bpp = h[14] | (h[15] << 8);
    const std::uint32_t compression = U32(h + 16);
    const auto marker = static_cast<std::int32_t>(U32(h + 24));
    const std::uint32_t clrUsed = U32(h + 32);
    if (headerSize < 40 || headerSize > dib.size() || compression != 0) return {};
    // INT32_MIN has no positive counterpart, so it is ruled out before std::abs sees it.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 0x7FFF ||
        std::abs(rawHeight) > 0x7FFF)
        return {};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return {};
    const std::int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    // A count of 0 means the full palette, and a larger one is capped: 300 at 8 bits becomes 256.
    // Depths of 24 and 32 bits take no palette.
    const std::int64_t colours =
        bpp <= 8 ? (clrUsed != 0 ? std::min<std::int64_t>(clrUsed, 1 << bpp) : 1 << bpp) : 0;
    const std::int64_t row = RowBytes(bpp, width);
    // With a 40-byte header and 256 colours the pixels start at 40 + 1024 = 1064.
    const std::int64_t pixelsAt = headerSize + colours * 4;
    // The sums are 64-bit because the largest sides allowed, 32767 each at 32 bits, need over 4
    // billion bytes.
    if (row * height > kMaxBlockBytes || pixelsAt + row * height > static_cast<std::int64_t>(dib.size()))
        return {};
    const std::uint8_t* pal = dib.data() + headerSize;
    // A mask of any other size is ignored, so its index below stays within the block.
    const bool maskFits = !mask.empty() && maskWidth == width && maskHeight == height &&
                          mask.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    for (std::int32_t y = 0; y < height; ++y) {
        // Row y of the image counts from the top; the bitmap's rows run from the bottom unless its height
        // is negative.
        const std::int32_t stored = rawHeight < 0 ? y : height - 1 - y;
        const std::uint8_t* s = dib.data() + pixelsAt + stored * row;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < width; ++x) {
            int b = 0, g = 0, r = 0, a = 255;
            if (bpp >= 24) {
                const std::uint8_t* p = s + static_cast<std::size_t>(x) * (bpp / 8);
                b = p[0];
                g = p[1];
                r = p[2];
                if (bpp == 32 && marker == kMarkerLayerWithAlpha) a = p[3];
            } else {
                const int perByte = 8 / bpp;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - bpp * (x % perByte + 1);
                const int index = (s[x / perByte] >> shift) & ((1 << bpp) - 1);
                // An index past a short palette stays black, since reading on would take pixel
                // bytes as colours.
                if (index < colours) {
                    b = pal[4 * index];
                    g = pal[4 * index + 1];
                    r = pal[4 * index + 2];
                }
            }
            // The mask follows the bitmap's stored row order, not the image's, and has no row
            // padding. It replaces alpha taken from the pixel.
            if (maskFits) a = mask[static_cast<std::size_t>(stored) * static_cast<std::size_t>(width) + x];
            out[x] = qRgba(r, g, b, a);
        }
    }
    return image;
}

// Writes a 40-byte header and 32-bit rows from the bottom up; a null or oversized image gives an
// empty block.
std::vector<std::uint8_t> ImageToPackedDib(const QImage& source) {
    if (source.isNull()) return {};
    // One known layout with colours not multiplied by alpha, whatever the source held.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const std::int64_t w = image.width(), h = image.height();
    const std::int64_t bytes = 40 + 4 * w * h;
    if (w < 1 || h < 1 || bytes > kMaxBlockBytes) return {};
    std::vector<std::uint8_t> dib(static_cast<std::size_t>(bytes), 0);
    std::uint8_t* hd = dib.data();
    // The result is positive, so the field cannot be taken for kMarkerLayerWithAlpha.
    auto resolution = [](int dpm) {
        return dpm > 0 ? static_cast<std::uint32_t>(dpm) : kDefaultPelsPerMeter;
    };
    Put32(hd, 40);
    Put32(hd + 4, static_cast<std::uint32_t>(w));
    // A positive height marks the rows as running from the bottom up, which the loop below keeps
    // to.
    Put32(hd + 8, static_cast<std::uint32_t>(h));
    hd[12] = 1;
    hd[14] = 32;
    Put32(hd + 20, static_cast<std::uint32_t>(4 * w * h));
    Put32(hd + 24, resolution(image.dotsPerMeterX()));
    Put32(hd + 28, resolution(image.dotsPerMeterY()));
    for (std::int64_t y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(h - 1 - y)));
        // Rows of 4-byte pixels need no padding, so row y starts at 40 + 4 * w * y.
        std::uint8_t* out = dib.data() + 40 + 4 * w * y;
        for (std::int64_t x = 0; x < w; ++x) {
            out[4 * x] = static_cast<std::uint8_t>(qBlue(in[x]));
            out[4 * x + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
            out[4 * x + 2] = static_cast<std::uint8_t>(qRed(in[x]));
            out[4 * x + 3] = static_cast<std::uint8_t>(qAlpha(in[x]));
        }
    }
    return dib;
}

bool QtClipboard::PutBitmap(const ClipboardBitmap& bitmap) {
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard || bitmap.dib.empty()) return false;
    // The clipboard takes ownership in setMimeData, and no return lies between here and there.
    auto* mime = new QMimeData;
    mime->setData(kDibType, QByteArray(reinterpret_cast<const char*>(bitmap.dib.data()),
                                       static_cast<qsizetype>(bitmap.dib.size())));
    const std::vector<std::uint8_t> mask = StoreClipMaskBlock(bitmap);
    if (!mask.empty())
        mime->setData(kMaskType, QByteArray(reinterpret_cast<const char*>(mask.data()),
                                            static_cast<qsizetype>(mask.size())));
    const QImage image = PackedDibToImage(bitmap.dib, bitmap.mask, bitmap.maskWidth, bitmap.maskHeight);
    // A bitmap that cannot be converted still goes out under the private type, and the call
    // succeeds.
    if (!image.isNull()) mime->setImageData(image);
    clipboard->setMimeData(mime);
    return true;
}

bool QtClipboard::GetBitmap(ClipboardBitmap& out) {
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime) return false;
    // From here on the caller's old contents are gone, even when the result is false; without
    // clipboard data they stay.
    out = ClipboardBitmap{};
    // The private bytes keep the palette, depth and header marker, which a trip through an image
    // would lose.
    if (mime->hasFormat(kDibType)) {
        const QByteArray dib = mime->data(kDibType);
        out.dib.assign(dib.begin(), dib.end());
        const QByteArray mask = mime->data(kMaskType);
        LoadClipMaskBlock(reinterpret_cast<const std::uint8_t*>(mask.constData()),
                          static_cast<std::size_t>(mask.size()), out);
        return !out.dib.empty();
    }
    // A picture from another program comes without a mask; its alpha is in the fourth byte of each
    // pixel.
    if (!mime->hasImage()) return false;
    out.dib = ImageToPackedDib(qvariant_cast<QImage>(mime->imageData()));
    return !out.dib.empty();
}

// Looks only at the formats offered, without fetching data, so GetBitmap can still answer false
// afterwards.
bool QtClipboard::HasBitmap() {
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    return mime && (mime->hasFormat(kDibType) || mime->hasImage());
}
