// Saves that fail say which file and why, leave the document modified and the old file byte for byte;
// saves that succeed keep what the file was (mode, owner, a symbolic link) and leave no temporary file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/file_writer.h"
#include "tests/document/doc_fixture.h"
#include "tests/document/qlm_test_util.h"

namespace {

// First line of each failure message; it has to match the program's own text byte for byte.
constexpr const char* kSaveFailed = "파일을 저장하지 못했습니다.";

// Hidden names are listed too, which is how a leftover temporary file is noticed. The order is
// whatever readdir gives, so tests expecting several names sort first. A folder that cannot be
// opened looks like an empty one.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") out.push_back(name);
        }
        closedir(d);
    }
    return out;
}

// A document whose picture is worth saving: a gradient over 40 x 30 pixels.
struct SavedDoc : DocFixture {
    SavedDoc() : DocFixture(40, 30, 1) {
        LayerRecord& base = rec(0);
        for (int y = 0; y < base.nHeight; ++y)
            for (int x = 0; x < base.nWidth; ++x) {
                // Rows are nRowSize apart, not 3 * width, because they may be padded. The largest
                // values, 39 * 6 = 234 and 29 * 8 = 232, fit a byte, so the gradient does not
                // wrap.
                std::uint8_t* p = base.pBits + y * base.nRowSize + 3 * x;
                p[0] = static_cast<std::uint8_t>(x * 6);
                p[1] = static_cast<std::uint8_t>(y * 8);
                p[2] = 90;
            }
        // Set here so that a failed save can be seen to leave the flag on.
        d().SetModifiedFlag(true);
    }
    // The save flow into `path` with no dialog, as Save does for a document with a name.
    bool Save(const std::string& path) { return d().DoSave(U16(path), true); }
};

// The one message a failed save shows: the fixed text, the file and the reason.
void ExpectFailureMessage(const FakeHost& host, const std::string& path, int err) {
    // Exactly one message is required before the first is read. A failed assertion here returns
    // from this helper only; the calling test goes on.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::string(kSaveFailed) + "\n" + path + "\n" + FileErrorText(err));
}

class SaveFailure : public ::testing::Test {
  protected:
    // The hook is shared by the whole process. Clearing it here also covers a test that an
    // assertion ended early, whose hook might refer to locals that are gone.
    void TearDown() override { SafeFileWriter::FailureHook() = nullptr; }
    ScratchFolder folder;
};

// ---- failures: message, modified flag, the old file -----------------------------------------------

TEST_F(SaveFailure, AFullDiskInEveryWriterGivesTheReasonAndKeepsTheOldFile) {
    // The extension picks the format, so the same failure is run through each of these writers.
    for (const char* name : {"doc.qlm", "doc.bmp", "doc.jpg", "doc.gif", "doc.tif", "doc.sco"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.File(name);
        const std::vector<std::uint8_t> old(700, 0x3C);
        WriteBytes(path, old);
        SavedDoc f;
        // A hook that returns false makes the write fail as a full disk would, which is why ENOSPC
        // is expected below.
        SafeFileWriter::FailureHook() = [](std::uint64_t) { return false; };
        EXPECT_FALSE(f.Save(path));
        SafeFileWriter::FailureHook() = nullptr;
        ExpectFailureMessage(f.host, path, ENOSPC);
        EXPECT_TRUE(f.d().IsModified());
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(Entries(folder.path).size(), 1u) << "temporary file left behind";
        // The next round counts the entries of the folder again and must start with it empty.
        std::remove(path.c_str());
    }
}

TEST_F(SaveFailure, AFolderThatVanishedOrANameTooLongIsNamed) {
    SavedDoc f;
    const std::string gone = folder.File("gone/doc.qlm");
    EXPECT_FALSE(f.Save(gone));
    ExpectFailureMessage(f.host, gone, ENOENT);
    EXPECT_TRUE(f.d().IsModified());

    f.host.messages.clear();
    // 252 + 4 = 256 bytes, one more than the 255 Linux file systems commonly allow for a name.
    const std::string tooLong = folder.File(std::string(252, 'n') + ".qlm");
    EXPECT_FALSE(f.Save(tooLong));
    ExpectFailureMessage(f.host, tooLong, ENAMETOOLONG);
    EXPECT_TRUE(f.d().IsModified());
    EXPECT_TRUE(Entries(folder.path).empty());

    // A pipe is not a file to be replaced by one.
    f.host.messages.clear();
    const std::string pipe = folder.File("pipe.bmp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(f.Save(pipe));
    ExpectFailureMessage(f.host, pipe, EINVAL);
    struct stat st {};
    // lstat looks at the entry itself: it must still be the pipe, not a picture put in its place.
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(folder.path).size(), 1u);
}

// Failures that are not the system's: a type that cannot be written, a chain that cannot be composed.
TEST_F(SaveFailure, AFormatThatCannotBeWrittenOrABrokenChainIsNamed) {
    SavedDoc f;
    // A name with no extension is refused with the same text as a type that cannot be written.
    for (const char* name : {"doc.pcx", "doc.psd", "doc"}) {
        f.host.messages.clear();
        const std::string path = folder.File(name);
        EXPECT_FALSE(f.Save(path)) << name;
        ASSERT_EQ(f.host.messages.size(), 1u) << name;
        EXPECT_EQ(f.host.messages[0],
                  std::string(kSaveFailed) + "\n" + path + "\n" + "이 파일 형식으로는 저장할 수 없습니다.");
    }
    // Layer 0 now names itself as its successor, so following the chain would never reach the -1
    // that ends it.
    f.rec(0).nNext = 0;  // a cycle
    for (const char* name : {"doc.qlm", "doc.sco"}) {
        f.host.messages.clear();
        const std::string path = folder.File(name);
        EXPECT_FALSE(f.Save(path)) << name;
        ASSERT_EQ(f.host.messages.size(), 1u) << name;
        EXPECT_EQ(f.host.messages[0],
                  std::string(kSaveFailed) + "\n" + path + "\n" + "저장할 그림을 만들지 못했습니다.")
            << name;
    }
    f.rec(0).nNext = -1;
    EXPECT_TRUE(f.d().IsModified());
    EXPECT_TRUE(Entries(folder.path).empty());
}

// As root the modes of files do not stop a write: the check runs as another user in a child.
TEST_F(SaveFailure, NoPermissionIsNamedAndTheFileIsKept) {
    const std::string path = folder.File("locked.bmp");
    const std::vector<std::uint8_t> old(300, 0x11);
    WriteBytes(path, old);
    // 0555 stops new entries from being made in the folder, yet still lets another user enter it,
    // which the 0700 of mkdtemp would not.
    ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. 77 tells the parent to skip the test.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        // A child that hangs is killed by the signal, and the parent's WIFEXITED check then fails.
        alarm(60);
        // Test assertions made in the child would not reach the parent, so the exit status carries
        // the number of the first check that failed.
        int status = 0;
        {
            SavedDoc f;
            if (f.Save(path)) status = 2;
            const std::string want = std::string(kSaveFailed) + "\n" + path + "\n" + FileErrorText(EACCES);
            if (status == 0 && (f.host.messages.size() != 1 || f.host.messages[0] != want)) status = 3;
            if (status == 0 && !f.d().IsModified()) status = 4;
        }
        // _exit runs no destructors, so the child does not delete the scratch folder the parent
        // still uses. The document was destroyed at the end of the inner block.
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Write permission comes back so that the scratch folder can be emptied at the end.
    chmod(folder.path.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Entries(folder.path).size(), 1u);
}

// A real full disk and a read-only file system: a small tmpfs in a private mount namespace.
TEST_F(SaveFailure, ASmallTmpfsFullOrReadOnlyGivesItsReason) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char dir[] = "/tmp/quill_save_tmpfs.XXXXXX";
        // The order matters: a namespace of its own first, then all mounts made private so that
        // nothing spreads to the rest of the system, then the tmpfs. Where one step is refused,
        // the test is skipped.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !mkdtemp(dir) || mount("tmpfs", dir, "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        Plaxon::s_bParallelCompose = false;  // the compositor's threads did not come into this process
        alarm(60);
        int status = 0;
        const std::string path = std::string(dir) + "/doc.qlm";
        const std::vector<std::uint8_t> old(1000, 0x5A);
        WriteBytes(path, old);
        {
            FakeHost host;
            CDornDoc doc(&host);
            // 300 x 300 pixels at 24 bits are 270,000 bytes, far above the 65,536 the tmpfs holds.
            if (!doc.CreateBlankImage(300, 300, 24, 0)) status = 2;
            doc.SetModifiedFlag(true);
            const std::string full = std::string(kSaveFailed) + "\n" + path + "\n" + FileErrorText(ENOSPC);
            if (status == 0 && doc.DoSave(U16(path), true)) status = 3;
            if (status == 0 && (host.messages.size() != 1 || host.messages[0] != full)) status = 4;
            if (status == 0 && (ReadBytes(path) != old || !doc.IsModified())) status = 5;
            // Only the old file may be left: a partly written temporary file would go on filling
            // the disk.
            if (status == 0 && Entries(dir).size() != 1) status = 6;

            host.messages.clear();
            // The same mount turns read-only with the old file still in it, so the second save
            // meets EROFS rather than ENOSPC.
            if (status == 0 && mount("none", dir, nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") != 0)
                status = 7;
            const std::string ro = std::string(kSaveFailed) + "\n" + path + "\n" + FileErrorText(EROFS);
            if (status == 0 && doc.DoSave(U16(path), true)) status = 8;
            if (status == 0 && (host.messages.size() != 1 || host.messages[0] != ro)) status = 9;
            if (status == 0 && ReadBytes(path) != old) status = 10;
        }
        // The folder cannot be removed while something is mounted on it, so the unmount comes
        // first.
        umount(dir);
        rmdir(dir);
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- what a successful save keeps ------------------------------------------------------------------

TEST_F(SaveFailure, SavingOverAFileKeepsItsModeAndOwner) {
    // 0664 has the group write bit that a umask of 022 takes from new files, so it survives only
    // if the save sets the mode itself.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
        const std::string path = folder.File("kept.bmp");
        WriteBytes(path, {1, 2, 3});
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        // Only root may give a file away; others keep their own owner and check the mode alone.
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
        }
        SavedDoc f;
        ASSERT_TRUE(f.Save(path)) << (f.host.messages.empty() ? "" : f.host.messages[0]);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        // More than the three bytes put there, so the picture really was written.
        EXPECT_GT(st.st_size, 3);
        std::remove(path.c_str());
    }
    // A new file gets what new files get: 0666 less the umask.
    const mode_t mask = umask(022);
    const std::string fresh = folder.File("fresh.bmp");
    SavedDoc f;
    ASSERT_TRUE(f.Save(fresh));
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SaveFailure, SavingThroughASymbolicLinkWritesItsTarget) {
    // Link and target lie in different folders, so a save that worked beside the link would show
    // in the counts below.
    ASSERT_EQ(mkdir(folder.File("real").c_str(), 0700), 0);
    const std::string target = folder.File("real/picture.bmp");
    WriteBytes(target, {9, 9, 9});
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string link = folder.File("link.bmp");
    ASSERT_EQ(symlink("real/picture.bmp", link.c_str()), 0);  // relative to the link's folder
    SavedDoc f;
    ASSERT_TRUE(f.Save(link));
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char named[256] = {};
    // readlink adds no ending zero; the zeroed buffer and the size less one supply it.
    ASSERT_GT(readlink(link.c_str(), named, sizeof named - 1), 0);
    EXPECT_STREQ(named, "real/picture.bmp");
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::vector<std::uint8_t> written = ReadBytes(target);
    ASSERT_GT(written.size(), 3u);
    // A BMP file begins with the letters BM, the old content with a 9.
    EXPECT_EQ(written[0], 'B');
    EXPECT_EQ(Entries(folder.path).size(), 2u);
    EXPECT_EQ(Entries(folder.File("real")).size(), 1u);
}

TEST_F(SaveFailure, ALongNameSavesThroughAShortHiddenTemporaryFile) {
    // 250 bytes: the longest names still leave no room for a suffix on the target's own name.
    const std::string name = std::string(246, 'x') + ".bmp";
    const std::string path = folder.File(name);
    std::vector<std::string> seen;
    // Here the hook only watches: it lists the folder while the save is under way and returns true
    // to let it go on. The target does not exist yet, so the one entry seen is the temporary file.
    // Were the hook not called, the list would stay empty and the size check would fail.
    SafeFileWriter::FailureHook() = [&](std::uint64_t) {
        seen = Entries(folder.path);
        return true;
    };
    SavedDoc f;
    EXPECT_TRUE(f.Save(path)) << (f.host.messages.empty() ? "" : f.host.messages[0]);
    SafeFileWriter::FailureHook() = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0][0], '.');
    EXPECT_NE(seen[0].find(".qmsave-"), std::string::npos);
    EXPECT_LE(seen[0].size(), 255u);
    EXPECT_EQ(Entries(folder.path), std::vector<std::string>{name});
}

TEST_F(SaveFailure, LeftoversOfACrashedSaveOfTheSameFileAreRemoved) {
    const std::string path = folder.File("doc.qlm");
    const std::string prefix = SafeFileWriter::TemporaryPrefix(path);
    // rfind with position 0 tests for a beginning. The prefix is a full path, and the files below
    // are built from it instead of spelling it out.
    ASSERT_EQ(prefix.rfind(folder.path + "/.doc.qlm.qmsave-", 0), 0u) << prefix;
    // Tails of six characters count as leftovers of a save; the eleven of "toolongtail" further
    // down do not, so that file stays.
    WriteBytes(prefix + "Ab12Cd", {1});
    WriteBytes(prefix + "zzzzzz", {2});
    // Not ours, or another file's: kept.
    const std::string other = SafeFileWriter::TemporaryPrefix(folder.File("other.qlm")) + "Ab12Cd";
    WriteBytes(other, {3});
    WriteBytes(folder.File(".doc.qlm.notes"), {4});
    WriteBytes(prefix + "toolongtail", {5});
    SavedDoc f;
    ASSERT_TRUE(f.Save(path));
    std::vector<std::string> left = Entries(folder.path);
    std::sort(left.begin(), left.end());
    // Entries gives bare names, so the folder and its slash are cut from the full paths. Both
    // lists are sorted because the folder's order is not fixed.
    std::vector<std::string> want = {".doc.qlm.notes", prefix.substr(folder.path.size() + 1) + "toolongtail",
                                     other.substr(folder.path.size() + 1), "doc.qlm"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
}

}  // namespace
