// The native file's thumbnail: placement in the 225 x 180 box, sampling of files our writer made,
// indexed canvases through the grey ramp, and refusal of old, cut and hostile files.
#include "document/native_preview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "document/native_file_start.h"
#include "engine/image_info.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_golden.h"
#include "tests/document/qlm_test_util.h"

namespace {

// The process number keeps test programs running at the same time from using each other's files.
// Within one process the same name gives the same path, so each test removes its file when done.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("native_preview_") + std::to_string(::getpid()) + "_" + name))
        .string();
}

// A picture whose every pixel differs, written by the program's writer.
std::string WritePatterned(DocFixture& f, const char* name) {
    CDornDoc& d = f.d();
    LayerRecord& r = d.m_Layers.rec[d.m_nHeadLayer];
    // Rows are padded to a multiple of 4 bytes, so the step is not simply 3 * width: 450 pixels
    // take 1,350 bytes and are stored in 1,352.
    const std::int64_t row = DibRowBytes(24, r.nWidth);
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            std::uint8_t* p = r.pBits + y * row + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>(x ^ y);
        }
    // Has to follow the pixel writes, so that the composite CompositeAt reads later shows the
    // pattern and not the blank layer.
    d.RenderCompositeInView(4016);
    const std::string path = TempPath(name);
    EXPECT_TRUE(d.WriteNativeFile(path));
    return path;
}

// The composite's pixel (x, y from the bottom) as 0xFFRRGGBB.
std::uint32_t CompositeAt(const CDornDoc& d, int x, int y) {
    // The composite has 4 bytes per pixel and no row padding. In a canvas 100 wide, pixel 3, 2 is
    // at 4 * (2 * 100 + 3) = 812.
    const std::uint8_t* p = d.m_pComposite + 4 * (static_cast<std::int64_t>(y) * d.m_Layers.nWidth + x);
    return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
}

}  // namespace

TEST(NativePreview, PlacementInTheBox) {
    // Each side is limited to the box on its own, then centred with a margin of 3. For 100 x 50, x
    // = (225 - 100) / 2 + 3 = 65 and y = (180 - 50) / 2 + 3 = 68, halves rounded down. 1000 x 100
    // becomes 225 x 100, so the proportions are not kept. An empty side gives all zeros.
    struct Case {
        int w, h;
        int tw, th, x, y;
    } cases[] = {
        {450, 360, 225, 180, 3, 3},   {100, 50, 100, 50, 65, 68}, {1000, 100, 225, 100, 3, 43},
        {200, 1000, 200, 180, 15, 3}, {225, 180, 225, 180, 3, 3}, {1, 1, 1, 1, 115, 92},
        {0, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const NativePreviewPlacement p = PlaceNativePreview(c.w, c.h);
        EXPECT_EQ(std::make_tuple(p.width, p.height, p.x, p.y), std::make_tuple(c.tw, c.th, c.x, c.y))
            << c.w << " x " << c.h;
    }
}

TEST(NativePreview, SamplesTheWrittenComposite) {
    for (auto [w, h] :
         {std::pair{450, 360}, std::pair{100, 50}, std::pair{1000, 100}, std::pair{200, 1000}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        DocFixture f(w, h);
        const std::string path = WritePatterned(f, "sample.qlm");
        NativePreview pv;
        ASSERT_TRUE(ReadNativePreview(path, pv));
        EXPECT_EQ(pv.version, 362);
        EXPECT_EQ(pv.width, w);
        EXPECT_EQ(pv.height, h);
        const NativePreviewPlacement& p = pv.place;
        ASSERT_EQ(pv.pixels.size(), static_cast<std::size_t>(p.width) * p.height);
        // Scaling applies only when both sides reach the box: 450 x 360 samples each second pixel.
        // 1000 x 100 is too low, so it is cropped to its left 225 columns, and 200 x 1000 to its
        // bottom 180 rows.
        const double sx = w >= 225 && h >= 180 ? w / 225.0 : 1, sy = w >= 225 && h >= 180 ? h / 180.0 : 1;
        int wrong = 0;
        for (int i = 0; i < p.height; ++i)
            for (int j = 0; j < p.width; ++j) {
                const std::uint32_t want =
                    CompositeAt(f.d(), static_cast<int>(j * sx), static_cast<int>(i * sy));
                // Thumbnail rows run from the top, composite rows from the bottom, hence the flip.
                // Differences are counted so that a wrong picture gives one failure and not up to
                // 40,500.
                wrong += pv.pixels[static_cast<std::size_t>(p.height - 1 - i) * p.width + j] != want;
            }
        EXPECT_EQ(wrong, 0);
        std::remove(path.c_str());
    }
}

TEST(NativePreview, IndexedCanvasShowsTheGreyRamp) {
    // An 8-bit canvas of 16 entries, built from the stored layout (the writer saves true colour).
    qlm_golden::File f;
    f.width = 30;
    f.height = 20;
    f.bpp = 8;
    f.palColors = 16;
    // 30 one-byte pixels are padded to 32, so the data size is 640 while the plane size stays 30 *
    // 20 = 600. No layers are added to the file, as the thumbnail is taken from the composite
    // alone.
    const std::int64_t rowBytes = DibRowBytes(8, 30);
    f.dataSize = static_cast<std::int32_t>(rowBytes * 20);
    f.planeSize = 600;
    f.head = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < static_cast<int>(rowBytes); ++x)
            f.composite.push_back(static_cast<std::uint8_t>((x + y) % 16));
    const std::string path = TempPath("indexed.qlm");
    WriteBytes(path, qlm_golden::Build(f));
    NativePreview pv;
    ASSERT_TRUE(ReadNativePreview(path, pv));
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 30; ++j) {
            // The 16 entries spread evenly over the grey range in steps of 17: index 1 gives 17
            // and index 15 gives 255.
            const std::uint32_t g = static_cast<std::uint32_t>((j + i) % 16) * 255u / 15;
            ASSERT_EQ(pv.pixels[(19 - i) * 30 + j], 0xFF000000u | g << 16 | g << 8 | g) << j << "," << i;
        }
    std::remove(path.c_str());
}

TEST(NativePreview, OldCutAndHostileFilesGiveNothing) {
    DocFixture f(40, 30);
    const std::string good = WritePatterned(f, "good.qlm");
    const std::vector<std::uint8_t> bytes = ReadBytes(good);
    NativeFileSource probe(good);
    NativeFileStart start;
    ASSERT_EQ(ReadNativeFileStart(probe, start), NativeStartResult::kOk);
    // The start reader gives the offset of the composite; the canvas header lies directly before
    // it. Its place depends on the length of the text start, so it is computed and not written as
    // a constant.
    const std::size_t headerAt = static_cast<std::size_t>(start.compositeAt) - kStoredCanvasHeaderSize;

    // A refused file must also leave the pixel list empty, so a caller cannot show a partly filled
    // thumbnail.
    auto check = [](const std::vector<std::uint8_t>& b, const char* what) {
        const std::string path = TempPath("bad.qlm");
        WriteBytes(path, b);
        NativePreview pv;
        EXPECT_FALSE(ReadNativePreview(path, pv)) << what;
        EXPECT_TRUE(pv.pixels.empty()) << what;
        std::remove(path.c_str());
    };
    // Version 30.
    const std::string v30 = "\n30";
    // The four bytes "\n362" are exchanged for "\n30"; the slots and all that follows stay valid,
    // so the version alone causes the refusal.
    std::vector<std::uint8_t> version30(v30.begin(), v30.end());
    version30.insert(version30.end(), bytes.begin() + 4, bytes.end());
    check(version30, "version 30");
    check({}, "empty");
    // Cut anywhere before the composite ends.
    for (std::size_t cut : {std::size_t{1}, std::size_t{5}, headerAt + 10, headerAt + kStoredCanvasHeaderSize,
                            static_cast<std::size_t>(start.compositeAt) + 100})
        check(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut), "cut");
    // Huge, negative and zero sizes in the header (height, width, data size), and a foreign depth.
    struct Field {
        std::size_t offset;
        std::int32_t value;
    };
    // Byte offsets inside the stored canvas header. The height comes first after the name, whose
    // 100 code units take 200 bytes.
    const std::size_t kHeight = 200, kWidth = 204, kBpp = 224, kDataSize = 228;
    for (Field fld :
         {Field{kHeight, 0x7FFFFFFF}, Field{kHeight, -30}, Field{kWidth, 0}, Field{kWidth, 1 << 30},
          Field{kDataSize, -1}, Field{kDataSize, 0x7FFFFFF0}, Field{kBpp, 32}, Field{kBpp, 16}}) {
        // Each case starts from the good bytes, so one field is wrong at a time. memcpy is used
        // because the header need not begin at an aligned address.
        std::vector<std::uint8_t> b = bytes;
        std::memcpy(b.data() + headerAt + fld.offset, &fld.value, 4);
        check(b, "header field");
    }
    std::remove(good.c_str());
}
