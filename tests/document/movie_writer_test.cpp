// The AVI movie writer, checked against ffprobe and ffmpeg reading the files it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/image_info.h"
#include "movie/model/avi_movie_writer.h"
#include "tests/document/movie_test_util.h"

using namespace movie_test;

namespace {

// A 32-bit bottom-up frame: the bottom half (rows 0 .. h/2-1) `bottom`, the top half `top`; colours are
// B | G << 8 | R << 16.
std::vector<std::uint8_t> TwoBandFrame(int w, int h, std::uint32_t bottom, std::uint32_t top, int bpp = 32) {
    // DibRowBytes includes the padding at the end of a row: 66 pixels of 24 bits take 198 bytes
    // and the row 200. The buffer starts zeroed, so padding and the fourth byte of 32-bit pixels
    // stay 0.
    const auto rowBytes = static_cast<std::size_t>(DibRowBytes(bpp, w));
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        // Row 0 is the bottom of the picture. With an odd h the division rounds down and the extra
        // row goes to the top band.
        const std::uint32_t c = y < h / 2 ? bottom : top;
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = rows.data() + rowBytes * y + static_cast<std::size_t>(bpp / 8) * x;
            p[0] = static_cast<std::uint8_t>(c), p[1] = static_cast<std::uint8_t>(c >> 8),
            p[2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    return rows;
}

// Returns 0 for a file that cannot be examined as well as for an empty one, so a test that expects
// 0 has to check separately that the file exists.
std::uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

class MovieWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so machines without the tools report
        // skipped tests and not failed ones.
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe and ffmpeg are needed";
    }
    // The hook is static and shared by all writers. Clearing it here also works after a failed
    // ASSERT, which leaves the test body early; otherwise later tests would inherit the full disk.
    void TearDown() override { AviMovieWriter::WriteFailureHook() = nullptr; }
    // Writers are locals of the test bodies and are destroyed before these members, so the folder
    // and the host outlive every writer that uses them.
    ScratchDir dir;
    RecordingHost host;
};

}  // namespace

TEST_F(MovieWriterTest, HundredFramesMakeAFourSecondXvidMovie) {
    const std::string file = dir.File("hundred.avi");
    AviMovieWriter writer(file, kFourCCXvid, &host);
    // Constructing the writer only stores what it needs; the work on the file starts with the
    // first frame, which also brings the size and depth.
    EXPECT_EQ(writer.GetState(), AviMovieWriter::kWaitingFirstFrame);
    for (int i = 0; i < 100; ++i) {
        // The bottom band alternates between black and blue, so neighbouring frames differ.
        const auto rows = TwoBandFrame(320, 240, 0x0000FF * (i % 2), 0x00FF00);
        ASSERT_EQ(writer.AppendFrame(320, 240, rows.data(), 32), kMovieOk) << "frame " << i;
        EXPECT_EQ(writer.GetState(), AviMovieWriter::kWriting);
    }
    EXPECT_EQ(writer.FrameCount(), 100);
    EXPECT_EQ(writer.Close(), kMovieOk);
    EXPECT_EQ(writer.GetState(), AviMovieWriter::kRefusing);
    EXPECT_TRUE(host.messages.empty());

    // The searched texts end in a line break so that a longer number cannot match: without it,
    // width=320 would also be found in width=3200.
    const std::string probe = ProbeStream(file);
    EXPECT_NE(probe.find("codec_name=mpeg4\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_tag_string=XVID\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=320\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=240\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=25/1\n"), std::string::npos) << probe;
    // nb_frames is the count stored in the file and nb_read_frames the count ffprobe gets by
    // decoding, so the two together show that the header agrees with the content. At 25 frames a
    // second, 100 frames last 4 seconds.
    EXPECT_NE(probe.find("nb_frames=100\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=100\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("duration=4.000000\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:title=Video Stream\n"), std::string::npos) << probe;

    // Every frame is a key frame, and the file decodes without an error.
    const std::string flags = RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 " + Quote(file));
    // ffprobe prints a K in the flags of each key packet, so 100 of them mean one for every frame.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 'K'), 100) << flags;
    // RunCommand collects only standard output, so 2>&1 is needed to see ffmpeg's errors. At this
    // log level an empty result means that it reported none.
    EXPECT_EQ(RunCommand("ffmpeg -v error -xerror -i " + Quote(file) + " -f null - 2>&1"), "");
}

TEST_F(MovieWriterTest, FramesKeepTheirOrderColoursAndOrientation) {
    const std::string file = dir.File("colours.avi");
    const int w = 64, h = 48;
    // Frame k: bottom half one of three colours, top half white; bottom-up rows, so the decoded
    // (top-down) picture starts with white.
    const std::uint32_t colours[3] = {0x0000FF /*blue*/, 0x00FF00 /*green*/, 0xFF0000 /*red*/};
    {
        // The writer lives in an inner scope and is gone before ffmpeg opens the file.
        AviMovieWriter writer(file, kFourCCXvid, &host);
        for (int k = 0; k < 3; ++k) {
            const auto rows = TwoBandFrame(w, h, colours[k], 0xFFFFFF);
            ASSERT_EQ(writer.AppendFrame(w, h, rows.data(), 32), kMovieOk);
        }
        ASSERT_EQ(writer.Close(), kMovieOk);
    }
    for (int k = 0; k < 3; ++k) {
        const auto frame = DecodeFrame(file, k);
        // DecodeFrame returns an empty or short buffer when ffmpeg fails. The test has to stop
        // here then, as the lookups below would read past the end. A full frame is 64 * 48 * 3 =
        // 9216 bytes.
        ASSERT_EQ(frame.size(), static_cast<std::size_t>(w * h * 3)) << "frame " << k;
        auto at = [&](int x, int yFromTop, int channel) {
            return static_cast<int>(frame[(static_cast<std::size_t>(yFromTop) * w + x) * 3 + channel]);
        };
        for (int c = 0; c < 3; ++c) {
            // Shifting by 8 * c picks blue, green and red in the order of the decoded bytes: frame
            // 1 is 0x00FF00, so channel 1 gives 255 and the others 0.
            const int want = static_cast<int>((colours[k] >> (8 * c)) & 0xFF);
            // MPEG-4 is lossy, hence the tolerance of 24. The samples lie 8 rows from the top and
            // bottom edges, well away from the border between the bands at row 24, where the
            // colours may blend.
            EXPECT_NEAR(at(w / 2, h - 8, c), want, 24) << "frame " << k << " channel " << c;
            EXPECT_NEAR(at(w / 2, 8, c), 255, 24) << "frame " << k << " channel " << c;
        }
    }
}

TEST_F(MovieWriterTest, EveryFrameSizeOfTheMakerAndPaddedRowsEncode) {
    struct Case {
        int w, h, bpp;
    };
    // The four frame sizes of the movie maker; 24-bit rows of width 66 carry two padding bytes.
    for (const Case c :
         {Case{240, 180, 32}, Case{320, 240, 32}, Case{640, 480, 32}, Case{800, 600, 32}, Case{66, 50, 24}}) {
        // The widths all differ, so each case gets a file of its own.
        const std::string file = dir.File("size" + std::to_string(c.w) + ".avi");
        RecordingHost local;
        AviMovieWriter writer(file, kFourCCXvid, &local);
        const auto rows = TwoBandFrame(c.w, c.h, 0x204080, 0x808080, c.bpp);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(writer.AppendFrame(c.w, c.h, rows.data(), c.bpp), kMovieOk);
        ASSERT_EQ(writer.Close(), kMovieOk) << c.w;
        const std::string probe = ProbeStream(file);
        EXPECT_NE(probe.find("width=" + std::to_string(c.w) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("height=" + std::to_string(c.h) + "\n"), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=3\n"), std::string::npos) << probe;
        if (c.bpp == 24) {
            // If rows were read as 198 bytes and not 200, each would start two bytes further off
            // than the one before and the colours would drift. The sampled pixel is in row 46 from
            // the top, inside the bottom band.
            const auto frame = DecodeFrame(file, 0);
            ASSERT_EQ(frame.size(), static_cast<std::size_t>(c.w * c.h * 3));
            // The last column of a padded row is still the picture's colour (0x80, 0x40, 0x20 as B, G, R).
            const std::size_t last = (static_cast<std::size_t>(c.h - 4) * c.w + (c.w - 1)) * 3;
            EXPECT_NEAR(frame[last + 0], 0x80, 24);
            EXPECT_NEAR(frame[last + 1], 0x40, 24);
            EXPECT_NEAR(frame[last + 2], 0x20, 24);
        }
    }
}

// The file is created before the codec is looked up, which is why a failed first frame still
// leaves one behind, with nothing in it.
TEST_F(MovieWriterTest, MissingCodecFailsAtTheFirstFrameAndLeavesAnEmptyFile) {
    const std::string file = dir.File("nocodec.avi");
    AviMovieWriter writer(file, MakeFourCC('H', '2', '6', '4'), &host);
    const auto rows = TwoBandFrame(32, 32, 0, 0);
    EXPECT_EQ(writer.AppendFrame(32, 32, rows.data(), 32), kMovieFail);
    ASSERT_EQ(host.messages, std::vector<std::string>{movie_text::kNoCodec});
    EXPECT_EQ(writer.GetState(), AviMovieWriter::kRefusing);
    // Checked first because FileSize also gives 0 for a missing file.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(FileSize(file), 0u);
    // Refused from now on, silently.
    EXPECT_EQ(writer.AppendFrame(32, 32, rows.data(), 32), kMovieFail);
    EXPECT_EQ(host.messages.size(), 1u);
    // Closing after a refusal is no second failure: the error was already reported by AppendFrame.
    EXPECT_EQ(writer.Close(), kMovieOk);
}

TEST_F(MovieWriterTest, AFileThatCannotBeCreatedGivesTheFileMessage) {
    // A folder that does not exist, a "folder" that is a plain file, and a path that is a folder.
    std::ofstream(dir.File("plain")) << "x";
    std::filesystem::create_directory(dir.File("sub"));
    const auto rows = TwoBandFrame(32, 32, 0, 0);
    // The empty path is the fourth case. All of them must end in the same message, whatever the
    // reason the file cannot be opened.
    for (const std::string& path :
         {dir.File("missing/out.avi"), dir.File("plain/out.avi"), dir.File("sub"), std::string()}) {
        RecordingHost local;
        AviMovieWriter writer(path, kFourCCXvid, &local);
        EXPECT_EQ(writer.AppendFrame(32, 32, rows.data(), 32), kMovieFail) << path;
        EXPECT_EQ(local.messages, std::vector<std::string>{movie_text::kFileInUse}) << path;
        EXPECT_EQ(writer.AppendFrame(32, 32, rows.data(), 32), kMovieFail);
        EXPECT_EQ(local.messages.size(), 1u);
    }
    if (geteuid() != 0) {  // root writes through permissions
        std::filesystem::create_directory(dir.File("locked"));
        // 0500 leaves the folder readable but not writable for its owner, so no file can be
        // created in it.
        chmod(dir.File("locked").c_str(), 0500);
        RecordingHost local;
        AviMovieWriter writer(dir.File("locked/out.avi"), kFourCCXvid, &local);
        EXPECT_EQ(writer.AppendFrame(32, 32, rows.data(), 32), kMovieFail);
        EXPECT_EQ(local.messages, std::vector<std::string>{movie_text::kFileInUse});
        // Write access is given back so that ScratchDir can also delete anything that was created
        // inside after all.
        chmod(dir.File("locked").c_str(), 0700);
    }
}

TEST_F(MovieWriterTest, AWriteFailureIsReportedOnceAndRefusesTheRest) {
    const std::string file = dir.File("full.avi");
    // The disk "fills up" after 100 kB: some frame (or the end of the file) must fail.
    AviMovieWriter::WriteFailureHook() = [](std::uint64_t written) { return written < 100 * 1024; };
    AviMovieWriter writer(file, kFourCCXvid, &host);
    std::int32_t last = kMovieOk;
    int appended = 0;
    // The loop ends at the first failure. Output is buffered, so which frame meets the limit is
    // not fixed, and the failure may even wait for Close; the check below accepts either.
    for (int i = 0; i < 200 && last == kMovieOk; ++i) {
        const auto rows = TwoBandFrame(320, 240, 0x010101u * static_cast<std::uint32_t>(i), 0x00FF80);
        last = writer.AppendFrame(320, 240, rows.data(), 32);
        if (last == kMovieOk) ++appended;
    }
    const std::int32_t closed = writer.Close();
    EXPECT_TRUE(last == kMovieFail || closed == kMovieFail);
    // Exactly one message, even though Close is called after a frame may already have failed.
    EXPECT_EQ(host.messages, std::vector<std::string>{movie_text::kStreamWrite});
    const auto rows = TwoBandFrame(320, 240, 0, 0);
    EXPECT_EQ(writer.AppendFrame(320, 240, rows.data(), 32), kMovieFail);
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(MovieWriterTest, FailureWritingTheEndOfTheFileIsReportedByClose) {
    const std::string file = dir.File("end.avi");
    AviMovieWriter writer(file, kFourCCXvid, &host);
    const auto rows = TwoBandFrame(32, 32, 0x102030, 0x405060);
    // This has to succeed before the hook is set, or the failure would come from AppendFrame and
    // not from Close.
    ASSERT_EQ(writer.AppendFrame(32, 32, rows.data(), 32), kMovieOk);
    // The small frame still sits in the output buffer; the disk is full from now on.
    AviMovieWriter::WriteFailureHook() = [](std::uint64_t) { return false; };
    EXPECT_EQ(writer.Close(), kMovieFail);
    EXPECT_EQ(host.messages, std::vector<std::string>{movie_text::kStreamWrite});
}

TEST_F(MovieWriterTest, HostileFramesAreRefusedBeforeTheFileIsTouched) {
    const auto rows = TwoBandFrame(32, 32, 0, 0);
    struct Case {
        int w, h, bpp;
        bool nullRows;
        const char* message;
    };
    // The huge sizes come with null rows, so the size has to be turned down before a pixel is
    // read. 100000 x 100000 at 32 bits would need 40,000,000,000 bytes, far beyond a 32-bit count,
    // and 2147483647 is the largest 32-bit int.
    for (const Case c : {Case{0, 32, 32, false, movie_text::kFormatMismatch},
                         Case{32, 0, 32, false, movie_text::kFormatMismatch},
                         Case{-32, 32, 32, false, movie_text::kFormatMismatch},
                         Case{32, 32, 16, false, movie_text::kFormatMismatch},
                         Case{32, 32, 8, false, movie_text::kFormatMismatch},
                         Case{100000, 100000, 32, true, movie_text::kMemory},
                         Case{2147483647, 2, 32, true, movie_text::kMemory},
                         Case{2147483647, 2147483647, 32, true, movie_text::kMemory}}) {
        const std::string file = dir.File("hostile.avi");
        RecordingHost local;
        AviMovieWriter writer(file, kFourCCXvid, &local);
        EXPECT_EQ(writer.AppendFrame(c.w, c.h, c.nullRows ? nullptr : rows.data(), c.bpp), kMovieFail);
        EXPECT_EQ(local.messages, std::vector<std::string>{c.message}) << c.w << "x" << c.h << "x" << c.bpp;
        // One name serves all cases because none may create the file; a case that did would fail
        // here.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Missing rows, or a frame of another size or depth than the first, fail like a write.
    for (int variant = 0; variant < 3; ++variant) {
        const std::string file = dir.File("change" + std::to_string(variant) + ".avi");
        RecordingHost local;
        AviMovieWriter writer(file, kFourCCXvid, &local);
        // The first frame fixes the size and depth of the movie. rows holds 32 * 32 * 4 = 4096
        // bytes, enough for each variant: 16 x 16 takes 1024 at 32 bits and 768 at 24.
        EXPECT_EQ(writer.AppendFrame(16, 16, rows.data(), 32), kMovieOk);
        const std::int32_t r = variant == 0   ? writer.AppendFrame(16, 16, nullptr, 32)
                               : variant == 1 ? writer.AppendFrame(32, 32, rows.data(), 32)
                                              : writer.AppendFrame(16, 16, rows.data(), 24);
        EXPECT_EQ(r, kMovieFail);
        EXPECT_EQ(local.messages, std::vector<std::string>{movie_text::kStreamWrite});
    }
}

TEST_F(MovieWriterTest, PathsAreFilesNeverProtocols) {
    // "pipe:1" would be standard output to a URL-taking opener; here it is a file in the folder.
    const std::string file = dir.File("pipe:1");
    AviMovieWriter writer(file, kFourCCXvid, &host);
    const auto rows = TwoBandFrame(16, 16, 0x00FF00, 0x00FF00);
    ASSERT_EQ(writer.AppendFrame(16, 16, rows.data(), 32), kMovieOk);
    // Closed before the size is read, as a small frame can still sit in the output buffer until
    // then.
    ASSERT_EQ(writer.Close(), kMovieOk);
    EXPECT_GT(FileSize(file), 0u);
}
