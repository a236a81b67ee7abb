// Helpers shared by the codec tests: fixture files, binary PPM pictures and pixel comparison.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

namespace codec_test {

// QUILL_FIXTURES has to be defined as a string by the build. The slashes are added here, so area
// and name carry none.
inline std::string Fixture(const std::string& area, const std::string& name) {
    return std::string(QUILL_FIXTURES) + "/" + area + "/" + name;
}

// A path that cannot be opened gives an empty vector, because the iterator over a failed stream
// starts at its end.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A binary PPM (P6, maxval 255): rows top first, red, green, blue.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // The position is not checked. For width 4, x 1 and yFromTop 2 the offset is 3 * (2 * 4 + 1) =
    // 27.
    const std::uint8_t* At(int x, int yFromTop) const { return rgb.data() + 3 * (yFromTop * width + x); }
};

// Reads the header token by token, then takes the rest of the file as pixels. The early returns
// leave width 0, which SamePixels reports as a missing reference.
inline RgbPicture ReadPpm(const std::string& path) {
    RgbPicture pic;
    const auto bytes = ReadBytes(path);
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
        return t;
    };
    if (token() != "P6") return pic;
    pic.width = std::stoi(token());
    pic.height = std::stoi(token());
    // The width is already set here, so a fresh picture is returned to keep width 0 as the sign of
    // failure.
    if (token() != "255") return {};
    // Exactly one whitespace byte ends the header. Skipping more could swallow a first pixel byte
    // that happens to equal a space or a newline.
    ++pos;
    pic.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    if (pic.rgb.size() != static_cast<std::size_t>(3 * pic.width * pic.height)) return {};
    return pic;
}

// Compares an engine image (rows bottom-up) with a picture (rows top-down), pixel by pixel.
inline ::testing::AssertionResult SamePixels(const Plaxon& image, const RgbPicture& pic) {
    if (!image.HasImage()) return ::testing::AssertionFailure() << "no image";
    if (pic.width == 0) return ::testing::AssertionFailure() << "no reference picture";
    // Sizes must agree before the loop, since At does not check its position.
    if (image.Width() != pic.width || image.Height() != pic.height)
        return ::testing::AssertionFailure() << "size " << image.Width() << "x" << image.Height() << " vs "
                                             << pic.width << "x" << pic.height;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            // With height 10, row 0 from the top is engine row 9.
            const QuadColor q = image.GetPixelColor(x, pic.height - 1 - y);
            const std::uint8_t* p = pic.At(x, y);
            if (QuadRed(q) != p[0] || QuadGreen(q) != p[1] || QuadBlue(q) != p[2])
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " from the top: got " << QuadRed(q) << ","
                       << QuadGreen(q) << "," << QuadBlue(q) << " want " << int(p[0]) << "," << int(p[1])
                       << "," << int(p[2]);
        }
    return ::testing::AssertionSuccess();
}

// A memory stream over a copy of the bytes (owned by the stream).
inline void FillStream(PlaxonStream& stream, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) stream.Write(bytes.data(), 1, bytes.size());
    // Writing leaves the position behind the last byte, so the stream is rewound for the reader
    // under test.
    stream.Seek(0, 0);
}

}  // namespace codec_test
