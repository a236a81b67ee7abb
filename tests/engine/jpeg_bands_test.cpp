/*
 * Checks that a JPEG decoded in several bands gives exactly what a single decoder gives: the same
 * success, error text, rows and stream position. Test pictures are coded in memory by libjpeg from
 * a Coding; ExpectBandsMatchOneDecoder then runs Decode with one band for the reference and with
 * larger counts for comparison, from memory and from a file. The count is forced through
 * ForceJpgBands, which outlasts the call, so Decode sets it before decoding, reads LastJpgBands
 * afterwards and then puts 0 back. The last test checks the row splitting alone, without a
 * picture.
 */
#include "engine/jpeg_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/jpeg_codec.h"
#include "tests/engine/codec_reference.h"

using namespace codec_test;

namespace {

// How a test picture is coded: its size, components and their sampling, restarts, scans.
struct Coding {
    int width;
    int height;
    int components;  // 1 grey, 3 colour
    int h0, v0;      // the first component's sampling; the others are 1 x 1
    // When this is above zero libjpeg turns it into a count of MCUs itself and overrides
    // restartMcus, so a case sets one of the two.
    int restartRows = 0;
    int restartMcus = 0;
    bool progressive = false;
    int quality = 90;
};

// Labels a failing case in the trace, for example "203 x 157, 3 components at 2 x 2, restarts
// 1/0". Quality is not part of the text.
std::string Describe(const Coding& c) {
    return std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.components) +
           " components at " + std::to_string(c.h0) + " x " + std::to_string(c.v0) + ", restarts " +
           std::to_string(c.restartRows) + "/" + std::to_string(c.restartMcus) +
           (c.progressive ? ", progressive" : "");
}

// Writes a picture of smooth gradients under fine texture, so every band has coded detail.
std::vector<std::uint8_t> MakeJpeg(const Coding& c) {
    // The standard error manager ends the process on a fatal error, so a Coding that libjpeg
    // refuses stops the whole test run instead of returning an empty picture.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes jpeg_mem_dest allocate and grow the buffer itself; the caller
    // then owns it and must free it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(c.width);
    cinfo.image_height = static_cast<JDIMENSION>(c.height);
    cinfo.input_components = c.components;
    cinfo.in_color_space = c.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space and input_components, so those come first. They also
    // write the component table, so the sampling factors must be set after this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, c.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = c.h0;
    cinfo.comp_info[0].v_samp_factor = c.v0;
    for (int i = 1; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.restart_in_rows = c.restartRows;
    cinfo.restart_interval = static_cast<unsigned>(c.restartMcus);
    // The progressive script is built from the component count and colour space, so it has to
    // follow jpeg_set_defaults.
    if (c.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(c.width) * c.components);
    // The seed depends on the size alone, so a Coding gives the same bytes on each run: 203 x 157
    // starts from 12345 + 6293 + 157 = 18795.
    unsigned seed = 12345u + static_cast<unsigned>(c.width * 31 + c.height);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < c.width; ++x) {
            for (int k = 0; k < c.components; ++k) {
                seed = seed * 1103515245u + 12345u;
                // Five bits of the generator, 0 to 31, shifted to -16 to 15.
                const int noise = static_cast<int>((seed >> 16) & 31) - 16;
                // The gradient stays within 0 to 255 but the noise can carry the sum from -16 to
                // 270, hence the clamp below.
                const int value = (x * (3 + k) + y * (5 - k) + 40 * k) % 256 + noise;
                row[static_cast<std::size_t>(x) * c.components + k] =
                    static_cast<JSAMPLE>(std::clamp(value, 0, 255));
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied after jpeg_finish_compress, which sets the final size and pointer;
    // jpeg_destroy_compress leaves this buffer to the caller.
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// What one decode gave: success, text, layout and every byte of the rows, where the stream was left.
struct Decoded {
    bool ok = false;
    std::string error;
    int width = 0, height = 0, bpp = 0;
    // All biSizeImage bytes of the picture, so the padding at the row ends is compared as well.
    std::vector<std::uint8_t> rows;
    std::int64_t endedAt = -1;
    bool atEnd = false;
    int bands = 0;
};

// Runs one decode with a forced band count and gathers what can be compared. A fresh PlaxonJpg and
// a private copy of the bytes keep the runs independent of each other.
Decoded Decode(std::vector<std::uint8_t> bytes, int bands, bool fromFile) {
    ForceJpgBands(bands);
    Decoded d;
    PlaxonJpg jpg;
    if (fromFile) {
        std::FILE* file = std::tmpfile();
        // EXPECT and a plain return, because the fatal ASSERT macros work only in functions that
        // return void.
        EXPECT_NE(file, nullptr);
        if (!file) return d;
        // A few bytes before the picture: band decoders must start where the stream stood.
        const char lead[] = "lead";
        // Four bytes, without the array's terminating zero, so the picture starts at offset 4.
        std::fwrite(lead, 1, 4, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // C requires a reposition between writing and reading the same file; this one also puts
        // the stream on the picture's first byte.
        std::fseek(file, 4, SEEK_SET);
        PlaxonStream stream(PlaxonStream::kFile);
        stream.AttachFile(file);
        d.ok = jpg.Decode(stream);
        // Asked before fclose, while the file behind the stream is still open.
        d.endedAt = stream.Tell();
        d.atEnd = stream.Eof();
        std::fclose(file);
    } else {
        PlaxonStream stream(PlaxonStream::kMemory);
        stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        d.ok = jpg.Decode(stream);
        d.endedAt = stream.Tell();
        d.atEnd = stream.Eof();
    }
    // Read before the forced count is put back to 0, so that later tests do not inherit this run's
    // setting.
    d.bands = LastJpgBands();
    ForceJpgBands(0);
    d.error = jpg.LastError();
    // Does not depend on ok: a picture left behind by a failed decode is compared too, and without
    // one the sizes stay 0 and the rows empty.
    if (jpg.HasImage()) {
        d.width = jpg.Width();
        d.height = jpg.Height();
        d.bpp = jpg.Bpp();
        d.rows.assign(jpg.pImageBits, jpg.pImageBits + jpg.DibHeader.biSizeImage);
    }
    return d;
}

// Decodes with every band count in both stream kinds and compares each with the one decoder's result.
// Returns the fewest bands any of them ran in (1 when one read the picture again by one decoder).
int ExpectBandsMatchOneDecoder(const std::vector<std::uint8_t>& bytes) {
    int fewest = kMaxJpgBands;
    for (const bool fromFile : {false, true}) {
        // Each stream kind has its own reference, because the file's positions include the four
        // lead bytes and the memory stream's do not.
        const Decoded want = Decode(bytes, 1, fromFile);
        EXPECT_EQ(want.bands, 1);
        // 1000 asks for more bands than the pictures can fill, so it exercises the upper limit on
        // the count.
        for (const int bands : {2, 3, 7, 1000}) {
            SCOPED_TRACE(testing::Message() << bands << " bands, " << (fromFile ? "file" : "memory"));
            const Decoded got = Decode(bytes, bands, fromFile);
            EXPECT_EQ(got.ok, want.ok);
            EXPECT_EQ(got.error, want.error);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(got.bpp, want.bpp);
            EXPECT_EQ(got.endedAt, want.endedAt);
            EXPECT_EQ(got.atEnd, want.atEnd);
            // Compared as one truth value, so a mismatch prints one line and not the whole
            // picture.
            EXPECT_TRUE(got.rows == want.rows);
            fewest = std::min(fewest, got.bands);
        }
    }
    return fewest;
}

// The picture with a comment after its start marker that makes the file `size` bytes long.
std::vector<std::uint8_t> PaddedTo(const std::vector<std::uint8_t>& picture, std::size_t size) {
    // The segment must be at least 4 bytes and, with its 16-bit length field, at most 65537. The
    // caller asks for 4096 to 8193 bytes more than the picture, which fits.
    const std::size_t segment = size - picture.size();  // marker, length and text
    std::vector<std::uint8_t> out(picture.begin(), picture.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    // The length counts its own two bytes but not the marker, high byte first: a segment of 5000
    // bytes stores 4998 as 0x13, 0x86.
    out.push_back(static_cast<std::uint8_t>((segment - 2) >> 8));
    out.push_back(static_cast<std::uint8_t>((segment - 2) & 0xFF));
    out.resize(out.size() + segment - 4, 'c');
    out.insert(out.end(), picture.begin() + 2, picture.end());
    return out;
}

// Bands run for baseline pictures of two rows of MCUs or more, never for the rest.
bool BandsExpected(const Coding& c) {
    // One row of MCUs covers 8 * v0 picture rows. A height of 15 is two rows of MCUs at v0 = 1 but
    // one at v0 = 2, where bands are not expected.
    return !c.progressive && c.height > 8 * c.v0;
}

}  // namespace

TEST(JpegBands, EveryBandSplitGivesTheOneDecodersBytes) {
    // Sizes around the 8 and 16 pixel block edges, plus a picture one pixel wide, which still
    // splits because the height alone decides.
    const int sizes[][2] = {{1, 1}, {7, 15}, {15, 7}, {17, 33}, {33, 17}, {1, 70}, {203, 157}, {64, 128}};
    const int samplings[][3] = {{3, 1, 1}, {3, 2, 1}, {3, 2, 2}, {3, 4, 1}, {3, 1, 2}, {1, 1, 1}};
    for (const auto& size : sizes) {
        for (const auto& s : samplings) {
            const Coding c{size[0], size[1], s[0], s[1], s[2]};
            SCOPED_TRACE(Describe(c));
            const int fewest = ExpectBandsMatchOneDecoder(MakeJpeg(c));
            if (BandsExpected(c)) {
                // The fewest bands of all eight runs, so a single run that went back to one
                // decoder fails the test.
                EXPECT_GT(fewest, 1);
            } else {
                EXPECT_EQ(fewest, 1);
            }
        }
    }
}

TEST(JpegBands, RestartMarkersAndProgressiveFiles) {
    // Fields run width, height, components, h0, v0, restart rows, restart MCUs, progressive,
    // quality. At 1 x 1 sampling 203 pixels make 26 MCUs a row, which neither 3 nor 7 divides, so
    // those restarts fall in the middle of rows.
    const Coding cases[] = {
        {203, 157, 3, 2, 2, 1, 0},
        {203, 157, 3, 1, 1, 0, 3},
        {203, 157, 1, 1, 1, 0, 7},
        {203, 157, 3, 2, 1, 2, 0},
        {203, 157, 3, 2, 2, 0, 0, true},
        {203, 157, 1, 1, 1, 0, 0, true},
        {203, 157, 3, 2, 2, 0, 0, false, 100},
    };
    for (const Coding& c : cases) {
        SCOPED_TRACE(Describe(c));
        const int fewest = ExpectBandsMatchOneDecoder(MakeJpeg(c));
        EXPECT_EQ(fewest > 1, BandsExpected(c));
    }
}

TEST(JpegBands, TheStreamIsLeftWhereTheOneDecoderLeavesIt) {
    // Bytes after the end-of-image marker put the decoder's last buffer anywhere in the file.
    // A file of several of the band decoders' chunks is read in pieces.
    for (const Coding& c : {Coding{203, 157, 3, 2, 2}, Coding{1100, 700, 3, 1, 1, 0, 0, false, 100}}) {
        const std::vector<std::uint8_t> picture = MakeJpeg(c);
        if (c.width > 1000) {
            // Guards the test itself: a smaller file would not be read in several pieces.
            EXPECT_GT(picture.size(), 3 * kJpgChunk);
        }
        const std::vector<std::size_t> afters =
            c.width > 1000 ? std::vector<std::size_t>{0, 4097}
                           : std::vector<std::size_t>{0, 1, 2, 100, 4095, 4096, 4097, 9000};
        for (const std::size_t after : afters) {
            SCOPED_TRACE(testing::Message() << Describe(c) << ", " << after << " bytes after the picture");
            std::vector<std::uint8_t> bytes = picture;
            // The filler is not 0xFF, so the tail cannot be taken for another marker.
            bytes.resize(picture.size() + after, 0x5A);
            EXPECT_GT(ExpectBandsMatchOneDecoder(bytes), 1);
        }
    }
    // The picture ending on, just before and just after a boundary of the stream's own buffers.
    const std::vector<std::uint8_t> picture = MakeJpeg(Coding{203, 157, 3, 2, 1});
    for (const int edge : {-1, 0, 1}) {
        // The offset is added as edge + 4096 and taken off again, which keeps the unsigned
        // arithmetic away from a negative number. A picture of 20000 bytes gives 6 * 4096 = 24576,
        // and 24575 or 24577 for the other two edges.
        const std::size_t size =
            (picture.size() / 4096 + 2) * 4096 + static_cast<std::size_t>(edge + 4096) - 4096;
        SCOPED_TRACE(testing::Message() << "a file of " << size << " bytes");
        std::vector<std::uint8_t> bytes = PaddedTo(picture, size);
        ASSERT_EQ(bytes.size(), size);
        EXPECT_GT(ExpectBandsMatchOneDecoder(bytes), 1);
        // Three more bytes after the end marker, which carry the shortest of the files across the
        // buffer boundary.
        bytes.resize(size + 3, 0);
        EXPECT_GT(ExpectBandsMatchOneDecoder(bytes), 1);
    }
}

TEST(JpegBands, DamagedDataGivesWhatTheOneDecoderGives) {
    // The band count is not checked here, since a damaged picture may be read again by one
    // decoder; only equal results matter.
    for (const Coding& c :
         {Coding{203, 157, 3, 2, 2}, Coding{203, 157, 1, 1, 1, 0, 5}, Coding{96, 64, 3, 1, 1}}) {
        const std::vector<std::uint8_t> whole = MakeJpeg(c);
        for (const double cut : {0.3, 0.6, 0.95, 0.999}) {
            SCOPED_TRACE(Describe(c) + ", cut at " + std::to_string(cut));
            const std::vector<std::uint8_t> part(
                whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * cut));
            ExpectBandsMatchOneDecoder(part);
        }
        for (const double at : {0.3, 0.5, 0.8}) {
            SCOPED_TRACE(Describe(c) + ", scrambled at " + std::to_string(at));
            std::vector<std::uint8_t> bad = whole;
            const std::size_t from = static_cast<std::size_t>(bad.size() * at);
            // Overwrites up to 40 bytes with values that depend on their position alone. The bound
            // i + 2 keeps the last two bytes, the end-of-image marker, whole.
            for (std::size_t i = from; i < from + 40 && i + 2 < bad.size(); ++i)
                bad[i] = static_cast<std::uint8_t>(i * 37 + 11);
            ExpectBandsMatchOneDecoder(bad);
        }
        {
            // A marker in the middle of the coded data, and the end-of-image marker missing.
            SCOPED_TRACE(Describe(c) + ", stray marker, no end");
            std::vector<std::uint8_t> bad = whole;
            const std::size_t mid = bad.size() / 2;
            // FF D9 is itself the end-of-image code, so the picture seems to stop half way while
            // coded data still follows.
            bad[mid] = 0xFF;
            bad[mid + 1] = 0xD9;
            ExpectBandsMatchOneDecoder(bad);
            ExpectBandsMatchOneDecoder(std::vector<std::uint8_t>(whole.begin(), whole.end() - 2));
        }
    }
}

TEST(JpegBands, FixturesFromOtherProgramsGiveTheOneDecodersBytes) {
    // 37 x 21 pictures: two rows of MCUs at 4:2:0, three otherwise.
    struct Case {
        const char* name;
        bool banded;
    };
    for (const Case c :
         {Case{"rgb_baseline.jpg", true}, Case{"pillow_420.jpg", true}, Case{"grey.jpg", true},
          Case{"pillow_grey.jpg", true}, Case{"rgb_progressive.jpg", false}, Case{"cmyk.jpg", false}}) {
        SCOPED_TRACE(c.name);
        // Requires equal results and also that bands ran exactly for the files marked as banded.
        EXPECT_EQ(ExpectBandsMatchOneDecoder(ReadBytes(Fixture("jpeg", c.name))) > 1, c.banded);
    }
}

TEST(JpegBands, SplitsAreAscendingGroupMultiplesAndEndTogether) {
    // One entry more than the largest band count, because the entry after the last start holds the
    // height.
    int starts[kMaxJpgBands + 1];
    struct Case {
        int height, group, bands;
        // What skipping one row costs, as a fraction of decoding it.
        double share;
    };
    for (const Case c : {Case{4000, 8, 5, 0.57}, Case{4000, 16, 8, 0.45}, Case{17, 16, 4, 0.5},
                         Case{16, 16, 3, 0.5}, Case{100, 8, 1000, 0.7}, Case{96, 8, 3, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, groups of " << c.group << ", " << c.bands);
        const int n = SplitJpgBands(c.height, c.group, c.bands, c.share, starts);
        ASSERT_GE(n, 1);
        // A band holds at least one group, so the groups, rounded up, cap the count: 17 rows in
        // groups of 16 give (17 + 15) / 16 = 2 bands even though 4 are asked for.
        ASSERT_EQ(n, std::min({c.bands, kMaxJpgBands, (c.height + c.group - 1) / c.group}));
        EXPECT_EQ(starts[0], 0);
        EXPECT_EQ(starts[n], c.height);
        // The final entry is left out, because the height need not be a multiple of the group, as
        // with 100 rows in groups of 8.
        for (int i = 1; i < n; ++i) {
            EXPECT_GT(starts[i], starts[i - 1]);
            EXPECT_EQ(starts[i] % c.group, 0);
        }
        // Each band's cost, its rows plus the share of the rows it skips, within one group of the others.
        if (c.height >= c.group * 4 * n) {
            double low = 1e9, high = 0;
            for (int i = 0; i < n; ++i) {
                // With a share of 0.5, a band from row 80 to row 120 costs 0.5 * 80 + 40 = 80, so
                // later bands must be shorter to cost the same.
                const double cost = c.share * starts[i] + (starts[i + 1] - starts[i]);
                low = std::min(low, cost);
                high = std::max(high, cost);
            }
            EXPECT_LE(high - low, c.group * 1.5) << low << " .. " << high;
        }
    }
}
