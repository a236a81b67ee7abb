// Helpers of the JPEG and TIFF codec tests: fixture bytes, decoding through a memory stream, and pictures
// decoded by ImageMagick to compare with.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

namespace codec_test {

inline std::string Fixture(const std::string& area, const std::string& name) {
    return std::string(QUILL_FIXTURES) + "/" + area + "/" + name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Decodes bytes through an attached memory stream.
template <class Codec>
bool DecodeBytes(Codec& codec, std::vector<std::uint8_t>& bytes) {
    PlaxonStream stream(PlaxonStream::kMemory);
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return codec.Decode(stream);
}

// Encodes into an owned memory stream and returns the bytes written (empty on failure).
template <class Codec>
std::vector<std::uint8_t> EncodeBytes(Codec& codec, bool* ok = nullptr) {
    PlaxonStream stream(PlaxonStream::kMemory);
    const bool done = codec.Encode(stream);
    if (ok) *ok = done;
    if (!done || !stream.Data()) return {};
    return std::vector<std::uint8_t>(stream.Data(), stream.Data() + stream.nSize);
}

// Output of a shell command.
inline std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A picture as another program decoded it: rows from the top, red, green, blue.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// ImageMagick's decoding of a file (page `page`), turned upright by its orientation tag.
inline Reference ImageMagickDecode(const std::string& path, int page = 0) {
    Reference ref;
    const std::string out = RunCommand("/usr/bin/convert '" + path + "[" + std::to_string(page) +
                                       "]' -auto-orient -depth 8 ppm:- 2>/dev/null");
    // P6 <width> <height> 255 <one white-space byte> rows
    if (out.size() < 2 || out[0] != 'P' || out[1] != '6') return ref;
    std::size_t pos = 2;
    int fields[3] = {};
    for (int& field : fields) {
        while (pos < out.size() && std::isspace(static_cast<unsigned char>(out[pos]))) ++pos;
        field = std::atoi(out.c_str() + pos);
        while (pos < out.size() && std::isdigit(static_cast<unsigned char>(out[pos]))) ++pos;
    }
    ++pos;
    ref.width = fields[0];
    ref.height = fields[1];
    const std::size_t need = static_cast<std::size_t>(ref.width) * ref.height * 3;
    if (fields[2] != 255 || out.size() < pos + need) return Reference{};
    ref.rgb.assign(out.begin() + static_cast<std::ptrdiff_t>(pos),
                   out.begin() + static_cast<std::ptrdiff_t>(pos + need));
    return ref;
}

// Largest channel difference between an engine image and a reference; -1 when the sizes differ.
inline int MaxDifference(const Plaxon& image, const Reference& ref) {
    if (image.Width() != ref.width || image.Height() != ref.height || ref.rgb.empty()) return -1;
    int worst = 0;
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            const QuadColor q = image.GetPixelColor(x, ref.height - 1 - y);
            const std::uint8_t* p = &ref.rgb[(static_cast<std::size_t>(y) * ref.width + x) * 3];
            worst = std::max({worst, std::abs(QuadRed(q) - p[0]), std::abs(QuadGreen(q) - p[1]),
                              std::abs(QuadBlue(q) - p[2])});
        }
    }
    return worst;
}

// A private folder for files handed to other programs, removed with the object.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("quill_codec_" + std::to_string(getpid()) + "_" + std::to_string(std::rand()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

}  // namespace codec_test
