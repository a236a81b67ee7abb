// The BMP, JPEG and TIFF encoders ask for the rows they are about to read (Plaxon::AwaitEncodeRows), so a
// saver may still be making the later rows: encoding an image whose rows are only filled in when asked
// for must give the bytes of the image filled first, and every row must be asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

namespace {

struct Rows {
    Plaxon* image;
    std::vector<std::uint8_t> want;  // every storage row's bytes
    std::vector<int> asked;          // per storage row, how often it was asked for
    bool outside = false;            // a request beyond the picture
};

void FillOnRequest(void* context, int first, int count) {
    auto* rows = static_cast<Rows*>(context);
    const int h = rows->image->Height();
    const std::size_t stride = rows->image->Info.nRowBytes;
    for (int y = first; y < first + count; ++y) {
        if (y < 0 || y >= h) {
            rows->outside = true;
            continue;
        }
        ++rows->asked[static_cast<std::size_t>(y)];
        std::memcpy(rows->image->pImageBits + static_cast<std::size_t>(y) * stride,
                    rows->want.data() + static_cast<std::size_t>(y) * stride, stride);
    }
}

std::vector<std::uint8_t> Encoded(Plaxon& image, int format) {
    PlaxonStream memory(PlaxonStream::kMemory);
    EXPECT_TRUE(image.Encode(memory, format));
    return std::vector<std::uint8_t>(memory.Data(), memory.Data() + memory.nSize);
}

TEST(EncodeRows, EncodersReadOnlyRowsTheyAskedFor) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {7, 5}, {15, 17}, {33, 16}, {45, 300}, {3, 129}};
    for (int format : {kFormatBmp, kFormatJpeg, kFormatTiff}) {
        for (int bpp : {8, 24, 32}) {
            if (format == kFormatBmp && bpp == 32) continue;  // this codec writes 32-bit rows as they are too
            for (int quality : {100, 75}) {
                if (format != kFormatJpeg && quality != 100) continue;
                for (const Size& s : sizes) {
                    SCOPED_TRACE(std::to_string(format) + " " + std::to_string(bpp) + " bits q" +
                                 std::to_string(quality) + " " + std::to_string(s.width) + "x" +
                                 std::to_string(s.height));
                    Plaxon image(s.width, s.height, bpp, format);
                    ASSERT_TRUE(image.HasImage());
                    if (bpp == 8) image.MakeGreyPalette();
                    image.Info.nJpegQuality = quality;
                    const std::size_t bytes = image.DibHeader.biSizeImage;
                    for (std::size_t i = 0; i < bytes; ++i)
                        image.pImageBits[i] = static_cast<std::uint8_t>(i * 31 + (i >> 7) * 17);
                    const std::vector<std::uint8_t> filledFirst = Encoded(image, format);
                    ASSERT_FALSE(filledFirst.empty());

                    Rows rows{&image, std::vector<std::uint8_t>(image.pImageBits, image.pImageBits + bytes),
                              std::vector<int>(static_cast<std::size_t>(s.height), 0)};
                    std::memset(image.pImageBits, 0x5A, bytes);
                    Plaxon::SetEncodeRowsHook(FillOnRequest, &rows);
                    const std::vector<std::uint8_t> filledOnRequest = Encoded(image, format);
                    Plaxon::SetEncodeRowsHook(nullptr, nullptr);
                    EXPECT_EQ(filledOnRequest, filledFirst);
                    EXPECT_FALSE(rows.outside);
                    for (int y = 0; y < s.height; ++y)
                        EXPECT_GE(rows.asked[static_cast<std::size_t>(y)], 1) << y;
                }
            }
        }
    }
}

}  // namespace
