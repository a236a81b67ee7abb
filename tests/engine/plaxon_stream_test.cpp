#include "engine/plaxon_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/row_cursor.h"

namespace {

TEST(PlaxonStreamTest, ReserveRoundsToFourKilobyteGrains) {
    struct Case {
        std::int64_t from, to, capacity;
    };
    for (const Case c : {Case{0, 1, 4096}, Case{4096, 5000, 8192}, Case{0, 8193, 12288}}) {
        PlaxonStream s;
        if (c.from) {
            ASSERT_TRUE(s.Reserve(c.from));
        }
        ASSERT_EQ(s.nCapacity, c.from);
        ASSERT_TRUE(s.Reserve(c.to));
        EXPECT_EQ(s.nCapacity, c.capacity) << c.from << " -> " << c.to;
    }
}

TEST(PlaxonStreamTest, MemoryGrowsGeometrically) {
    // Byte-by-byte writes (as the GIF writer does) must not reallocate every 4 KB.
    PlaxonStream s;
    std::set<std::int32_t> capacities;
    for (int i = 0; i < 1 << 20; ++i) {
        ASSERT_EQ(s.PutC(i), i & 0xFF);
        capacities.insert(s.nCapacity);
    }
    EXPECT_EQ(s.nSize, 1 << 20);
    EXPECT_LE(capacities.size(), 10u);  // 4 KB steps would take 256
    EXPECT_LT(s.nCapacity, 2 * s.nSize + 4096);
    const auto* d = s.Data();
    EXPECT_EQ(d[12345], 12345 & 0xFF);
}

TEST(PlaxonStreamTest, ReadIsCutToTheDataLeft) {
    std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    PlaxonStream s;
    s.AttachMemory(data, 10);
    ASSERT_EQ(s.Seek(4, 0), 0);
    std::uint8_t out[40];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(s.Read(out, 4, 10), 1u);  // 6 bytes copied, 6 / 4 items
    EXPECT_EQ(0, std::memcmp(out, data + 4, 6));
    EXPECT_EQ(out[6], 0xEE);
    EXPECT_EQ(s.Tell(), 10);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Read(out, 1, 1), 0u);
    EXPECT_EQ(s.Read(nullptr, 1, 1), 0u);
    EXPECT_FALSE(s.Error());
}

TEST(PlaxonStreamTest, SeekLimitsAndWritingPastTheEndZeroesTheGap) {
    PlaxonStream s;
    ASSERT_EQ(s.Write("abcd", 1, 4), 4u);
    EXPECT_EQ(s.Seek(-1, 0), -1);
    EXPECT_EQ(s.Seek(0, 7), -1);
    EXPECT_EQ(s.Seek(-5, 2), -1);
    EXPECT_EQ(s.Seek(10, 2), 0);  // size + 10 is allowed
    EXPECT_EQ(s.Tell(), 14);
    EXPECT_EQ(s.Size(), 4);
    // Make the heap dirty behind the data first, so a missing zero-fill would show.
    std::memset(static_cast<std::uint8_t*>(s.pHandle) + 4, 0xAB, static_cast<std::size_t>(s.nCapacity - 4));
    ASSERT_EQ(s.PutC('z'), 'z');
    EXPECT_EQ(s.Size(), 15);
    const std::uint8_t* d = s.Data();
    for (int i = 4; i < 14; ++i) EXPECT_EQ(d[i], 0) << i;
    EXPECT_EQ(d[14], 'z');
    EXPECT_EQ(s.Seek(-2, 1), 0);
    EXPECT_EQ(s.Tell(), 13);
    std::int64_t pos = -1;
    EXPECT_EQ(s.GetPos(&pos), 0);
    EXPECT_EQ(pos, 13);
    EXPECT_EQ(s.Flush(), 0);
}

TEST(PlaxonStreamTest, AttachedMemoryIsBorrowed) {
    std::uint8_t block[4] = {1, 2, 3, 4};
    {
        PlaxonStream s;
        s.AttachMemory(block, 4);
        EXPECT_EQ(s.nCapacity, 4);
        EXPECT_EQ(s.Write("xy", 1, 2), 2u);   // fits: written in place
        EXPECT_EQ(s.Write("abc", 1, 3), 0u);  // would need to grow a block that is not ours
        EXPECT_EQ(s.PutC('q'), 'q');
        EXPECT_EQ(s.PutC('r'), 'r');
        EXPECT_EQ(s.PutC('s'), -1);
        EXPECT_EQ(s.Close(), -1);
        EXPECT_EQ(s.pHandle, block);
    }  // destroying an attached stream frees nothing (ASan would report a bad free)
    EXPECT_EQ(block[0], 'x');
    EXPECT_EQ(block[3], 'r');
}

TEST(PlaxonStreamTest, TakeFromMovesOwnership) {
    PlaxonStream a;
    a.Write("hello", 1, 5);
    PlaxonStream b(PlaxonStream::kFile);
    b.TakeFrom(a);
    EXPECT_EQ(a.pHandle, nullptr);
    EXPECT_EQ(b.nMode, PlaxonStream::kMemory);
    EXPECT_EQ(b.nSize, 5);
    EXPECT_EQ(0, std::memcmp(b.Data(), "hello", 5));
    EXPECT_EQ(a.Close(), 0);
    EXPECT_EQ(b.Close(), 0);
    EXPECT_EQ(b.pHandle, nullptr);
}

// What a sink receives: the bytes and the length of every hand-over; it refuses from hand-over
// `failAt` (counted from 0) on.
struct RecordingSink {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> chunks;
    std::size_t failAt = static_cast<std::size_t>(-1);
    static bool Take(void* context, const std::uint8_t* data, std::size_t n) {
        auto* self = static_cast<RecordingSink*>(context);
        if (self->chunks.size() >= self->failAt) return false;
        self->bytes.insert(self->bytes.end(), data, data + n);
        self->chunks.push_back(n);
        return true;
    }
};

TEST(PlaxonStreamTest, ASinkGetsWholeChunksInOrderHoweverTheWritesAreCut) {
    constexpr std::size_t kChunk = PlaxonStream::kSinkChunk;
    // Single bytes, writes that straddle a chunk, one write of several chunks, an exact chunk.
    const std::vector<std::size_t> cuts = {1, 1, 7, kChunk - 9, 3, kChunk + 5, 3 * kChunk + 11, kChunk, 2, 0};
    RecordingSink sink;
    PlaxonStream s;
    ASSERT_TRUE(s.AttachSink(&RecordingSink::Take, &sink));
    std::vector<std::uint8_t> written;
    std::uint32_t value = 1;
    for (std::size_t n : cuts) {
        std::vector<std::uint8_t> piece(n);
        for (auto& b : piece) b = static_cast<std::uint8_t>((value = value * 1103515245u + 12345u) >> 16);
        if (n == 1) {
            ASSERT_EQ(s.PutC(piece[0]), piece[0]);
        } else {
            ASSERT_EQ(s.Write(piece.data(), 1, n), n);
        }
        written.insert(written.end(), piece.begin(), piece.end());
        ASSERT_EQ(s.Tell(), static_cast<std::int64_t>(written.size()));
        ASSERT_EQ(s.Size(), s.Tell());
    }
    // It only appends: nothing to read, no seek but to where it is.
    std::uint8_t b = 0;
    EXPECT_EQ(s.Read(&b, 1, 1), 0u);
    EXPECT_EQ(s.Seek(s.Tell(), 0), 0);
    EXPECT_EQ(s.Seek(0, 1), 0);
    EXPECT_EQ(s.Seek(0, 2), 0);
    EXPECT_EQ(s.Seek(0, 0), -1);
    EXPECT_EQ(s.Seek(-1, 1), -1);
    EXPECT_EQ(s.Flush(), 0);
    EXPECT_FALSE(s.Error());
    EXPECT_EQ(sink.bytes, written);
    ASSERT_FALSE(sink.chunks.empty());
    for (std::size_t i = 0; i + 1 < sink.chunks.size(); ++i) EXPECT_EQ(sink.chunks[i], kChunk) << i;
    EXPECT_LE(sink.chunks.back(), kChunk);
    // Closing hands over nothing more when all was flushed, and what was left otherwise.
    ASSERT_EQ(s.Write("xyz", 1, 3), 3u);
    EXPECT_EQ(s.Close(), 0);
    written.insert(written.end(), {'x', 'y', 'z'});
    EXPECT_EQ(sink.bytes, written);
}

TEST(PlaxonStreamTest, ARefusingSinkFailsThatWriteAndEveryLaterOne) {
    RecordingSink sink;
    sink.failAt = 1;
    PlaxonStream s;
    ASSERT_TRUE(s.AttachSink(&RecordingSink::Take, &sink));
    std::vector<std::uint8_t> chunk(PlaxonStream::kSinkChunk, 7);
    EXPECT_EQ(s.Write(chunk.data(), 1, chunk.size()), chunk.size());
    EXPECT_FALSE(s.Error());
    EXPECT_EQ(s.Write(chunk.data(), 1, chunk.size()), 0u);
    EXPECT_TRUE(s.Error());
    EXPECT_EQ(s.Write(chunk.data(), 1, 1), 0u);
    EXPECT_EQ(s.PutC(1), -1);
    EXPECT_EQ(s.Flush(), -1);
    EXPECT_EQ(sink.bytes.size(), PlaxonStream::kSinkChunk);
}

// Stores what a positional sink stream hands over where it says, as a file does (a gap reads as zeros).
struct PositionalRecorder {
    std::vector<std::uint8_t> bytes;
    std::size_t calls = 0;
    std::size_t failAt = static_cast<std::size_t>(-1);
    static bool Take(void* context, std::int64_t offset, const std::uint8_t* data, std::size_t n) {
        auto* self = static_cast<PositionalRecorder*>(context);
        if (self->calls >= self->failAt || offset < 0) return false;
        ++self->calls;
        const auto at = static_cast<std::size_t>(offset);
        if (self->bytes.size() < at + n) self->bytes.resize(at + n, 0);
        std::memcpy(self->bytes.data() + at, data, n);
        return true;
    }
};

// The same writes and seeks on a memory stream and on a positional sink stream leave the same bytes
// and report the same positions, whichever way the writes are cut.
TEST(PlaxonStreamTest, APositionalSinkStoresWhatAMemoryStreamWouldHold) {
    constexpr std::int64_t kChunk = static_cast<std::int64_t>(PlaxonStream::kSinkChunk);
    struct Step {
        int origin;  // -1: write `n` bytes; 0, 1, 2: seek by `n` from there
        std::int64_t n;
    };
    const std::vector<std::vector<Step>> scripts = {
        // A header, strips appended at the end, then the header patched: as a TIFF writer does.
        {{-1, 8}, {2, 0}, {-1, 5000}, {2, 0}, {-1, 70000}, {2, 0}, {-1, kChunk + 3}, {0, 4}, {-1, 4}, {2, 0}},
        // A patch inside the run still buffered, and one into bytes already handed over.
        {{-1, 100},
         {0, 10},
         {-1, 20},
         {2, 0},
         {-1, kChunk - 50},
         {-1, 300},
         {0, 7},
         {-1, 2},
         {2, 0},
         {-1, 1}},
        // Seeks past the end leave gaps of zeros; relative seeks both ways.
        {{-1, 3}, {2, 1}, {-1, 9}, {1, 5}, {-1, 2 * kChunk}, {1, -kChunk}, {-1, 11}, {2, 4000}, {-1, 1}},
        // Single bytes across a chunk boundary, an exact chunk, a seek to the start.
        {{-1, kChunk - 1}, {-1, 1}, {-1, 1}, {-1, kChunk}, {0, 0}, {-1, 1}, {2, 0}, {-1, 2}},
        // Nothing written at all but seeks.
        {{0, 0}, {2, 0}},
    };
    std::uint32_t value = 7;
    for (std::size_t k = 0; k < scripts.size(); ++k) {
        PlaxonStream memory(PlaxonStream::kMemory);
        PositionalRecorder sink;
        PlaxonStream positional;
        ASSERT_TRUE(positional.AttachPositionalSink(&PositionalRecorder::Take, &sink));
        for (const Step& step : scripts[k]) {
            if (step.origin < 0) {
                std::vector<std::uint8_t> piece(static_cast<std::size_t>(step.n));
                for (auto& b : piece)
                    b = static_cast<std::uint8_t>((value = value * 1103515245u + 12345u) >> 16);
                if (piece.size() == 1) {
                    ASSERT_EQ(memory.PutC(piece[0]), piece[0]);
                    ASSERT_EQ(positional.PutC(piece[0]), piece[0]);
                } else {
                    ASSERT_EQ(memory.Write(piece.data(), 1, piece.size()), piece.size());
                    ASSERT_EQ(positional.Write(piece.data(), 1, piece.size()), piece.size());
                }
            } else {
                ASSERT_EQ(memory.Seek(step.n, step.origin), 0) << k;
                ASSERT_EQ(positional.Seek(step.n, step.origin), 0) << k;
            }
            ASSERT_EQ(positional.Tell(), memory.Tell()) << "script " << k;
            ASSERT_EQ(positional.Size(), memory.Size()) << "script " << k;
        }
        EXPECT_EQ(positional.Seek(-1, 0), -1);
        EXPECT_EQ(positional.Seek(0, 3), -1);
        std::uint8_t b = 0;
        EXPECT_EQ(positional.Read(&b, 1, 1), 0u);  // it only writes
        ASSERT_EQ(positional.Flush(), 0);
        EXPECT_FALSE(positional.Error());
        const std::vector<std::uint8_t> expected(memory.Data(), memory.Data() + memory.nSize);
        EXPECT_EQ(sink.bytes, expected) << "script " << k;
    }
}

TEST(PlaxonStreamTest, ARefusingPositionalSinkFailsThatWriteAndEveryLaterOne) {
    PositionalRecorder sink;
    sink.failAt = 1;
    PlaxonStream s;
    ASSERT_TRUE(s.AttachPositionalSink(&PositionalRecorder::Take, &sink));
    std::vector<std::uint8_t> chunk(PlaxonStream::kSinkChunk, 7);
    EXPECT_EQ(s.Write(chunk.data(), 1, chunk.size()), chunk.size());  // handed over at once
    EXPECT_EQ(s.Write(chunk.data(), 1, 10), 10u);                     // buffered
    EXPECT_FALSE(s.Error());
    EXPECT_EQ(s.Seek(0, 0), 0);
    EXPECT_EQ(s.Write(chunk.data(), 1, 4), 0u);  // the buffered run cannot be handed over
    EXPECT_TRUE(s.Error());
    EXPECT_EQ(s.PutC(1), -1);
    EXPECT_EQ(s.Flush(), -1);
    EXPECT_EQ(sink.bytes.size(), PlaxonStream::kSinkChunk);
}

TEST(PlaxonStreamTest, FileModeForwardsToTheCLibrary) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        PlaxonStream s(PlaxonStream::kFile);
        s.AttachFile(f);
        EXPECT_EQ(s.Write("0123456789", 1, 10), 10u);
        EXPECT_EQ(s.PutC(0x141), 0x41);
        EXPECT_EQ(s.Size(), 11);
        EXPECT_EQ(s.Tell(), 11);  // Size leaves the position where it was
        EXPECT_EQ(s.Seek(3, 0), 0);
        char buf[4] = {};
        EXPECT_EQ(s.Read(buf, 1, 3), 3u);
        EXPECT_EQ(std::string(buf, 3), "345");
        EXPECT_EQ(s.Seek(0, 9), -1);
        EXPECT_EQ(s.Seek(0, 2), 0);
        EXPECT_EQ(s.Read(buf, 1, 1), 0u);
        EXPECT_TRUE(s.Eof());
        EXPECT_FALSE(s.Error());
        EXPECT_EQ(s.Close(), -1);  // attached: the file stays open
    }
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(f), '0');
    PlaxonStream owner(PlaxonStream::kFile);
    owner.pHandle = f;  // an unattached file stream closes its file
    EXPECT_EQ(owner.Close(), 0);
    EXPECT_EQ(owner.pHandle, nullptr);

    PlaxonStream none(PlaxonStream::kFile);
    EXPECT_EQ(none.Seek(0, 0), -1);
    EXPECT_EQ(none.Tell(), -1);
    EXPECT_EQ(none.Size(), -1);
    EXPECT_EQ(none.PutC('a'), -1);
}

// Reads long enough to be split over cores give what fread gives: the same bytes and count, the same
// position after them and the same end-of-file flag, from any position (after stdio has buffered some of
// the file, too), for reads inside the file, up to its end and past it, with items of several bytes, and
// from a pipe (which is read the plain way).
TEST(PlaxonStreamTest, LongFileReadsMatchTheCLibrary) {
    constexpr std::size_t kMiB = 1u << 20;
    const std::size_t fileBytes = 40 * kMiB + 123;
    std::vector<std::uint8_t> content(fileBytes);
    for (std::size_t i = 0; i < fileBytes; ++i)
        content[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12) + (i >> 20));
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, fileBytes, f), fileBytes);
    ASSERT_EQ(std::fflush(f), 0);
    struct Case {
        std::size_t start;  // where the stream is before the long read
        bool buffered;      // reached by a short read (stdio then holds bytes ahead of the position)
        std::size_t item, count;
    };
    const Case cases[] = {
        {0, false, 1, fileBytes},                         // the whole file
        {137, true, 1, 16 * kMiB},                        // the smallest long read, from a buffered place
        {4096, false, 1, 20 * kMiB + 1},                  // ending inside a slice
        {5, true, 1, fileBytes - 5 + kMiB},               // past the end of the file
        {fileBytes - 10, false, 1, 17 * kMiB},            // ten bytes left
        {fileBytes, false, 1, 16 * kMiB},                 // nothing left
        {11, true, 3, 6 * kMiB},                          // items of three bytes, whole
        {fileBytes - 20 * kMiB - 1, false, 4, 5 * kMiB},  // items of four, the last one cut short
    };
    for (const Case& c : cases) {
        PlaxonStream s(PlaxonStream::kFile);
        s.AttachFile(f);
        std::clearerr(f);
        ASSERT_EQ(s.Seek(0, 0), 0);
        if (c.buffered) {
            std::vector<std::uint8_t> head(c.start);
            ASSERT_EQ(s.Read(head.data(), 1, c.start), c.start);
        } else {
            ASSERT_EQ(s.Seek(static_cast<std::int64_t>(c.start), 0), 0);
        }
        std::vector<std::uint8_t> got(c.item * c.count, 0xEE);
        const std::size_t items = s.Read(got.data(), c.item, c.count);
        const std::size_t left = fileBytes - std::min(c.start, fileBytes);
        const std::size_t bytes = std::min(left, c.item * c.count);
        EXPECT_EQ(items, bytes / c.item) << c.start << " " << c.count;
        EXPECT_EQ(std::memcmp(got.data(), content.data() + c.start, bytes), 0) << c.start << " " << c.count;
        EXPECT_EQ(s.Tell(), static_cast<std::int64_t>(c.start + bytes)) << c.start << " " << c.count;
        EXPECT_EQ(s.Eof(), bytes < c.item * c.count) << c.start << " " << c.count;
        EXPECT_FALSE(s.Error());
        // The stream goes on from there.
        std::uint8_t next = 0;
        EXPECT_EQ(s.Read(&next, 1, 1), c.start + bytes < fileBytes ? 1u : 0u);
        if (c.start + bytes < fileBytes) {
            EXPECT_EQ(next, content[c.start + bytes]);
        }
    }
    std::fclose(f);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < fileBytes) {
            const ssize_t n = write(ends[1], content.data() + done, fileBytes - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(ends[1]);
    });
    std::FILE* in = fdopen(ends[0], "rb");
    ASSERT_NE(in, nullptr);
    {
        PlaxonStream s(PlaxonStream::kFile);
        s.AttachFile(in);
        std::vector<std::uint8_t> got(fileBytes + kMiB);
        EXPECT_EQ(s.Read(got.data(), 1, got.size()), fileBytes);
        EXPECT_EQ(std::memcmp(got.data(), content.data(), fileBytes), 0);
        EXPECT_TRUE(s.Eof());
    }
    writer.join();
    std::fclose(in);
}

TEST(RowCursorTest, SeeksOnlyRowsThatExist) {
    Plaxon image(5, 3, 24, 1);
    RowCursor cursor;
    cursor.Attach(&image);
    EXPECT_EQ(cursor.Row(), image.pImageBits);
    EXPECT_EQ(cursor.RowNumber(), 0);
    EXPECT_EQ(cursor.SeekRow(2), image.pImageBits + 2 * image.Info.nRowBytes);
    EXPECT_EQ(cursor.SeekRow(3), nullptr);  // one past the last row
    EXPECT_EQ(cursor.SeekRow(-1), nullptr);
    EXPECT_EQ(cursor.RowNumber(), 2);
}

}  // namespace
