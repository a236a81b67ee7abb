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

}  // namespace
