#include "platform/core/file_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileWriterAt : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/quill_writer_at.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_dir = folder;
    }
    void TearDown() override {
        SafeFileWriter::FailureHook() = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string m_dir;
};

// Positional writes patch what was written, leave a gap of zeros past the end, and do not move where the
// appending writes go on.
TEST_F(FileWriterAt, WritesAtAnOffsetBesideTheAppendingWrites) {
    const std::string path = m_dir + "/a.bin";
    {
        SafeFileWriter writer(path);
        ASSERT_TRUE(writer.Ok());
        ASSERT_TRUE(writer.Write("abcdef", 6));
        ASSERT_TRUE(writer.WriteAt(2, "XY", 2));
        ASSERT_TRUE(writer.WriteAt(10, "Z", 1));
        ASSERT_TRUE(writer.Write("gh", 2));
        EXPECT_FALSE(std::filesystem::exists(path));  // nothing reaches the target before the commit
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(ReadAll(path), std::string("abXYefgh\0\0Z", 11));
}

TEST_F(FileWriterAt, AFullDiskFailsThePositionalWriteAndKeepsTheOldFile) {
    const std::string path = m_dir + "/b.bin";
    {
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    {
        SafeFileWriter writer(path);
        ASSERT_TRUE(writer.Write("new", 3));
        SafeFileWriter::FailureHook() = [](std::uint64_t written) { return written < 3; };
        EXPECT_FALSE(writer.WriteAt(0, "N", 1));
        SafeFileWriter::FailureHook() = nullptr;
        EXPECT_EQ(writer.ErrorNumber(), ENOSPC);
        EXPECT_EQ(writer.Error(), FileErrorText(ENOSPC));
        EXPECT_FALSE(writer.WriteAt(0, "N", 1));  // a failed writer stays failed
        EXPECT_FALSE(writer.Commit());
    }
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);  // no temporary left
}

int OpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Replacing a file puts the new bytes under its name whatever the old file was: small, large (let go of
// apart from the save), large with a second name (which keeps the old bytes), or large and open elsewhere
// (whose reader still sees the old bytes). No descriptor of an old file stays open.
TEST_F(FileWriterAt, ReplacingAFileKeepsOtherNamesAndReadersAndLeavesNoDescriptor) {
    struct Case {
        const char* name;
        std::size_t oldBytes;
        bool secondName;
        bool openElsewhere;
    };
    const Case cases[] = {
        {"small", 1024, false, false},
        {"large", 5u << 20, false, false},
        {"large with a second name", 5u << 20, true, false},
        {"large and open", 5u << 20, false, true},
    };
    const int before = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "/r.bin", link = m_dir + "/r2.bin";
        std::filesystem::remove(path);
        std::filesystem::remove(link);
        const std::string old(c.oldBytes, 'o');
        {
            std::ofstream out(path, std::ios::binary);
            out << old;
        }
        if (c.secondName) std::filesystem::create_hard_link(path, link);
        std::ifstream reader;
        if (c.openElsewhere) reader.open(path, std::ios::binary);
        const std::string fresh = std::string(3u << 20, 'n') + c.name;
        {
            SafeFileWriter writer(path);
            ASSERT_TRUE(writer.Write(fresh.data(), fresh.size()));
            ASSERT_TRUE(writer.Commit());
        }
        EXPECT_EQ(ReadAll(path), fresh);
        if (c.secondName) {
            EXPECT_EQ(ReadAll(link), old);
        }
        if (c.openElsewhere) {
            const std::string seen(std::istreambuf_iterator<char>(reader), {});
            EXPECT_EQ(seen, old);
        }
    }
    // The old file is closed on a thread of its own: wait for it, up to a few seconds.
    for (int i = 0; i < 5000 && OpenDescriptors() > before; ++i) usleep(1000);
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
