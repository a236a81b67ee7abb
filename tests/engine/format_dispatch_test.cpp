#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "engine/bmp_codec.h"
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"
#include "platform/core/file_writer.h"

using namespace codec_test;

namespace {

class FormatDispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/quill_dispatch_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    void TearDown() override {
        SafeFileWriter::FailureHook() = nullptr;
        for (const std::string& f : Files()) std::remove((m_dir + "/" + f).c_str());
        rmdir(m_dir.c_str());
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.emplace_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    std::string m_dir;
};

// A small 24-bit picture whose pixels differ from each other.
struct Picture : Plaxon {
    Picture() : Plaxon(5, 3, 24, kFormatBmp) {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) SetPixelBlock(x, y, MakeQuad(x * 40, y * 80, 7), 1);
    }
};

TEST_F(FormatDispatchTest, EncodeAndDecodeIdsOutsideTheCodecs) {
    Plaxon image(2, 2, 24, kFormatBmp);
    struct Case {
        int id;
        bool ok;
    };
    for (const Case c : {Case{kFormatPcx, false}, Case{kFormatDetect, false}, Case{7, false}, Case{-5, false},
                         Case{kFormatNone5, true}, Case{kFormatNone6, true}}) {
        SCOPED_TRACE(c.id);
        PlaxonStream s;
        image.SetLastError("");
        EXPECT_EQ(image.Encode(s, c.id), c.ok);
        EXPECT_EQ(s.nSize, 0);  // nothing is written either way
        EXPECT_STREQ(image.LastError(), c.ok ? "" : "Unsupported operation for this format");
    }
    PlaxonStream s;
    Plaxon reader;
    EXPECT_TRUE(reader.Decode(s, kFormatNone5));
    EXPECT_TRUE(reader.Decode(s, kFormatNone6));
    EXPECT_FALSE(reader.Decode(s, 9));
    EXPECT_STREQ(reader.LastError(), "Unsupported operation for this format");
}

TEST_F(FormatDispatchTest, DecodeTakesTheCodecImageOrItsError) {
    Picture picture;
    PlaxonStream s;
    ASSERT_TRUE(picture.Encode(s, kFormatBmp));
    ASSERT_TRUE(picture.HasImage());  // the lent image stays with its owner
    s.Seek(0, 0);
    Plaxon back;
    ASSERT_TRUE(back.Decode(s, kFormatBmp)) << back.LastError();
    ASSERT_EQ(back.GetDibSize(), picture.GetDibSize());
    EXPECT_EQ(0, std::memcmp(back.pDib, picture.pDib, picture.GetDibSize()));
    EXPECT_EQ(back.Info.nFormat, kFormatBmp);

    PlaxonStream junk;
    junk.Write("this is not a picture at all, not even close", 1, 44);
    junk.Seek(0, 0);
    Plaxon failed;
    EXPECT_FALSE(failed.Decode(junk, kFormatBmp));
    EXPECT_STREQ(failed.LastError(), "Can't read BMP header");
    junk.Seek(0, 0);
    EXPECT_FALSE(failed.Decode(junk, kFormatPcx));
    EXPECT_STREQ(failed.LastError(), "Can't read PCX image");
}

TEST_F(FormatDispatchTest, DetectionFindsTheFormatFromWhereTheStreamIs) {
    struct Case {
        const char* area;
        const char* name;
        const char* picture;
    };
    for (const Case& c :
         {Case{"bmp", "im_24bit.bmp", "rgb.ppm"}, Case{"bmp", "im_core_4bit.bmp", "pal16.ppm"},
          Case{"pcx", "im_24bit.pcx", "rgb.ppm"}, Case{"pcx", "pil_1bit.pcx", "bw.ppm"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = {'x', 'y', 'z'};
        const auto file = ReadBytes(Fixture(c.area, c.name));
        bytes.insert(bytes.end(), file.begin(), file.end());
        PlaxonStream s;
        FillStream(s, bytes);
        s.Seek(3, 0);  // detection starts at the current position, and rewinds to it for every try
        Plaxon image;
        ASSERT_TRUE(image.Decode(s, kFormatDetect)) << image.LastError();
        EXPECT_TRUE(SamePixels(image, ReadPpm(Fixture(c.area, c.picture))));
    }
}

TEST_F(FormatDispatchTest, DetectionRefusesWhatIsNotAPicture) {
    std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        std::vector<std::uint8_t>(40, 0),
        std::vector<std::uint8_t>(40, 0xFF),
        std::vector<std::uint8_t>(4000, 'a'),
    };
    // Text, a shell script, and headers that a trusting reader would take for huge or blank bitmaps.
    const std::string text =
        "#!/bin/sh\necho hello\n# a plain text file that is long enough for any header\n";
    inputs.emplace_back(text.begin(), text.end());
    std::vector<std::uint8_t> fake(40, 0);
    fake[0] = 40;
    fake[4] = 0xFF, fake[5] = 0xFF, fake[6] = 0xFF, fake[7] = 0x7F;    // width 2^31 - 1
    fake[8] = 0xFF, fake[9] = 0xFF, fake[10] = 0xFF, fake[11] = 0x7F;  // height 2^31 - 1
    fake[12] = 1, fake[14] = 8;
    inputs.push_back(fake);
    fake[4] = 100, fake[5] = fake[6] = fake[7] = 0;
    fake[8] = 100, fake[9] = fake[10] = fake[11] = 0;
    fake[14] = 2;  // a bit count the reader does not know: no white picture
    inputs.push_back(fake);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        PlaxonStream s;
        FillStream(s, inputs[i]);
        Plaxon image;
        image.SetLastError("before");
        EXPECT_FALSE(image.Decode(s, kFormatDetect));
        EXPECT_FALSE(image.HasImage());
        EXPECT_STREQ(image.LastError(), "before");  // detection leaves the text alone
        // The same through a file, named as a BMP: the named reader's text is kept.
        const std::string path = Path("not_a_picture.bmp");
        WriteBytes(path, inputs[i]);
        Plaxon loaded;
        EXPECT_FALSE(loaded.LoadFile(path.c_str(), kFormatBmp));
        EXPECT_FALSE(loaded.HasImage());
        EXPECT_NE(loaded.LastError()[0], 0);
    }
}

TEST_F(FormatDispatchTest, SaveAndLoadThroughUtf8Paths) {
    Picture picture;
    const std::string path = Path("그림 파일.bmp");
    ASSERT_TRUE(picture.SaveFile(path.c_str(), kFormatBmp)) << picture.LastError();
    EXPECT_EQ(Files(), std::vector<std::string>{"그림 파일.bmp"});  // no temporary file left behind
    Plaxon loaded(path.c_str(), kFormatBmp);
    ASSERT_TRUE(loaded.HasImage());
    EXPECT_EQ(0, std::memcmp(loaded.pDib, picture.pDib, picture.GetDibSize()));

    // A file named with the wrong type still opens: the content decides on the second try.
    Plaxon mislabelled;
    ASSERT_TRUE(mislabelled.LoadFile(path.c_str(), kFormatPcx));
    EXPECT_EQ(0, std::memcmp(mislabelled.pDib, picture.pDib, picture.GetDibSize()));

    std::FILE* f = std::fopen(Path("plain.bmp").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(picture.EncodeFile(f, kFormatBmp));
    std::rewind(f);
    Plaxon fromFile;
    EXPECT_TRUE(fromFile.DecodeFile(f, kFormatDetect));
    std::fclose(f);
    EXPECT_EQ(fromFile.Width(), 5);

    Plaxon missing;
    missing.SetLastError("kept");
    EXPECT_FALSE(missing.LoadFile(Path("nothing here.bmp").c_str(), kFormatBmp));
    EXPECT_STREQ(missing.LastError(), "kept");
}

// The appending formats go through the writer as they are encoded: the file holds the bytes of an
// encode into memory, and a disk that fills part way leaves the old file and names the reason.
TEST_F(FormatDispatchTest, StreamedSavesHoldTheEncodedBytesOrLeaveTheOldFile) {
    struct Case {
        int format, bpp;
        const char* name;
    };
    for (const Case c :
         {Case{kFormatBmp, 24, "a.bmp"}, Case{kFormatBmp, 8, "b.bmp"}, Case{kFormatJpeg, 24, "c.jpg"},
          Case{kFormatJpeg, 8, "d.jpg"}, Case{kFormatGif, 8, "e.gif"}, Case{kFormatTiff, 24, "f.tif"}}) {
        // Noise, so that even the compressed files take more than one hand-over to the writer.
        Plaxon picture(701, 433, c.bpp, c.format);
        ASSERT_TRUE(picture.HasImage());
        if (c.bpp == 8) picture.MakeGreyPalette();
        std::uint32_t v = 12345;
        for (std::uint32_t i = 0; i < picture.DibHeader.biSizeImage; ++i)
            picture.pImageBits[i] = static_cast<std::uint8_t>((v = v * 1103515245u + 12345u) >> 24);
        PlaxonStream memory(PlaxonStream::kMemory);
        ASSERT_TRUE(picture.Encode(memory, c.format)) << c.name;
        const std::vector<std::uint8_t> encoded(memory.Data(), memory.Data() + memory.nSize);
        ASSERT_GT(encoded.size(), PlaxonStream::kSinkChunk) << c.name;

        const std::string path = Path(c.name);
        ASSERT_TRUE(picture.SaveFile(path.c_str(), c.format)) << c.name << ": " << picture.LastError();
        EXPECT_EQ(ReadBytes(path), encoded) << c.name;

        SafeFileWriter::FailureHook() = [](std::uint64_t written) { return written == 0; };
        picture.SetLastError("");
        EXPECT_FALSE(picture.SaveFile(path.c_str(), c.format)) << c.name;
        SafeFileWriter::FailureHook() = nullptr;
        EXPECT_EQ(picture.LastError(), FileErrorText(ENOSPC)) << c.name;
        EXPECT_EQ(ReadBytes(path), encoded) << c.name;
    }
    EXPECT_EQ(Files().size(), 6u);  // no temporary file left behind
}

// The TIFF writer seeks back to patch its header: what it writes straight into the file is the file it
// would have written into memory, at every depth it writes and for one strip or many.
TEST_F(FormatDispatchTest, TiffSavedStraightIntoTheFileHasTheBytesOfOneEncodedInMemory) {
    struct Case {
        int bpp, width, height;
    };
    for (const Case c : {Case{24, 701, 433}, Case{24, 3, 1}, Case{32, 257, 129}, Case{8, 501, 611},
                         Case{4, 333, 97}, Case{1, 1201, 701}}) {
        Plaxon picture(c.width, c.height, c.bpp, kFormatTiff);
        ASSERT_TRUE(picture.HasImage());
        if (c.bpp == 8) picture.MakeGreyPalette();
        std::uint32_t v = 99;
        for (std::uint32_t i = 0; i < picture.DibHeader.biSizeImage; ++i)
            picture.pImageBits[i] = static_cast<std::uint8_t>((v = v * 1103515245u + 12345u) >> 24);
        PlaxonStream memory(PlaxonStream::kMemory);
        ASSERT_TRUE(picture.Encode(memory, kFormatTiff)) << c.bpp;
        const std::vector<std::uint8_t> encoded(memory.Data(), memory.Data() + memory.nSize);
        const std::string path =
            Path("depth" + std::to_string(c.bpp) + "_" + std::to_string(c.width) + ".tif");
        ASSERT_TRUE(picture.SaveFile(path.c_str(), kFormatTiff)) << c.bpp << ": " << picture.LastError();
        EXPECT_EQ(ReadBytes(path), encoded) << c.bpp << " bits, " << c.width << " x " << c.height;
    }
}

TEST_F(FormatDispatchTest, FailedSaveLeavesTheOldFile) {
    const std::string path = Path("keep.bmp");
    Picture old;
    ASSERT_TRUE(old.SaveFile(path.c_str(), kFormatBmp));
    const auto before = ReadBytes(path);

    // The disk fills up part way through.
    Plaxon bigger(600, 200, 24, kFormatBmp);  // 360 KB: more than one write
    int calls = 0;
    SafeFileWriter::FailureHook() = [&calls](std::uint64_t written) {
        ++calls;
        return written == 0;
    };
    EXPECT_FALSE(bigger.SaveFile(path.c_str(), kFormatBmp));
    EXPECT_EQ(bigger.LastError(), FileErrorText(ENOSPC));
    SafeFileWriter::FailureHook() = nullptr;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.bmp"});

    // The encoder fails (no image, or a format that cannot be written): the file is not touched.
    Plaxon empty;
    EXPECT_FALSE(empty.SaveFile(path.c_str(), kFormatBmp));
    EXPECT_FALSE(old.SaveFile(path.c_str(), kFormatPcx));
    EXPECT_STREQ(old.LastError(), "Unsupported operation for this format");
    EXPECT_EQ(ReadBytes(path), before);

    // A folder that does not exist: false, with the reason.
    old.SetLastError("kept");
    EXPECT_FALSE(old.SaveFile(Path("no/such/folder.bmp").c_str(), kFormatBmp));
    EXPECT_EQ(old.LastError(), FileErrorText(ENOENT));
}

const std::vector<std::uint8_t>& ResourceFile() {
    static const std::vector<std::uint8_t> bytes = ReadBytes(Fixture("bmp", "im_4bit.bmp"));
    return bytes;
}
std::vector<std::string> g_notices;

TEST_F(FormatDispatchTest, ResourcesLoadThroughThePlatformLookup) {
    Plaxon::SetResourceHooks(
        [](int resource, const void*, Plaxon::ResourceBytes* out) {
            if (resource != 130) return false;
            out->data = ResourceFile().data();
            out->size = ResourceFile().size();
            return true;
        },
        [](const char* text) { g_notices.emplace_back(text); });
    Plaxon image;
    ASSERT_TRUE(image.LoadFromResource(130, kFormatBmp)) << image.LastError();
    EXPECT_TRUE(SamePixels(image, ReadPpm(Fixture("bmp", "pal16.ppm"))));
    EXPECT_TRUE(g_notices.empty());
    Plaxon none;
    EXPECT_FALSE(none.LoadFromResource(131, kFormatBmp));
    EXPECT_STREQ(none.LastError(), "Unable to load resource!");
    EXPECT_EQ(g_notices, std::vector<std::string>{"fail"});
    Plaxon::SetResourceHooks(nullptr, nullptr);
    EXPECT_FALSE(none.LoadFromResource(130, kFormatBmp));
}

}  // namespace
