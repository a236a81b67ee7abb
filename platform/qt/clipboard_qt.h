// The system clipboard over QClipboard. Our copies go under private types (the packed bitmap with its
// marker, and the transparency mask of a -3 copy) and, for other programs, as a standard image; a
// picture another program put there comes back as a 32-bit packed bitmap.
#pragma once
#include <QImage>
#include <QString>

#include "platform/core/clipboard.h"

class QtClipboard : public Clipboard {
  public:
    static const QString kDibType;
    static const QString kMaskType;

    bool PutBitmap(const ClipboardBitmap& bitmap) override;
    bool GetBitmap(ClipboardBitmap& out) override;
    bool HasBitmap() override;
};

// The picture of a packed bitmap (1, 4, 8, 24 or 32 bits, uncompressed, either row order): -2 copies
// keep their fourth byte as alpha, a mask of the bitmap's size becomes the alpha, anything else is
// opaque. Null for a block that is short or that cannot be read.
QImage PackedDibToImage(const std::vector<std::uint8_t>& dib, const std::vector<std::uint8_t>& mask,
                        int maskWidth, int maskHeight);
// A 32-bit bottom-up packed bitmap of an image, with the image's resolution in its resolution fields
// (2835 when it has none). Empty for a null image or one that is too large.
std::vector<std::uint8_t> ImageToPackedDib(const QImage& image);
