// The per-instance temporary folder and the clean-up of folders that no running instance holds.
#include "platform/core/instance_temp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A folder as another instance leaves it: its lock file, a history file, and whether that instance
// still runs (holds the lock).
struct FakeInstance {
    fs::path dir;
    int fd = -1;
    FakeInstance(const fs::path& base, const std::string& name, bool running, bool withLock = true)
        : dir(base / name) {
        fs::create_directories(dir);
        std::ofstream(dir / "UD_101_1_0.qlmtmp") << "pixels";
        if (withLock) {
            // The lock belongs to this open descriptor, so it conflicts with another open of the
            // same file even within one process. That lets one test play a second, running
            // instance. Closing the descriptor drops the lock, as when the instance ends.
            fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT, 0600);
            if (running)
                ::flock(fd, LOCK_EX | LOCK_NB);
            else
                ::close(fd), fd = -1;
        }
    }
    ~FakeInstance() {
        if (fd >= 0) ::close(fd);
    }
    // Sets the folder's times back. Call it after the constructor, because making files in the
    // folder renews its modification time.
    void Age(int seconds) {
        const time_t t = ::time(nullptr) - seconds;
        struct utimbuf times {
            t, t
        };
        ::utime(dir.c_str(), &times);
    }
};

}  // namespace

TEST(InstanceTemp, OwnFolderIsPrivateLockedAndRemovedAtExit) {
    QTemporaryDir root;
    const fs::path base = fs::path(root.path().toStdString()) / "cache" / "Quillmere Applications" / "tmp";
    std::string path;
    {
        // The inner block ends the folder's life before the last check, which expects its
        // destructor to have removed it.
        InstanceFolder folder;
        ASSERT_TRUE(folder.Create(base.string())) << folder.Error();
        path = folder.Path();
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(base.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The name must start with this process's id.
        EXPECT_EQ(fs::path(path).filename().string().rfind("inst-" + std::to_string(::getpid()) + "-", 0),
                  0u);
        // While it runs, a clean-up (by this or another instance) leaves it alone.
        EXPECT_TRUE(InstanceFolder::RemoveStale(base.string()).empty());
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(InstanceTemp, CleanUpRemovesOnlyFoldersOfInstancesNoLongerRunning) {
    QTemporaryDir root;
    const fs::path base(root.path().toStdString());
    FakeInstance gone(base, "inst-4242-aaaaaa", false);
    FakeInstance running(base, "inst-4343-bbbbbb", true);
    // With no lock file, age decides: a fresh folder may still be in the making and stays, while
    // the one set back by 3600 seconds goes.
    FakeInstance halfMadeNow(base, "inst-4444-cccccc", false, false);
    FakeInstance halfMadeLongAgo(base, "inst-4545-dddddd", false, false);
    halfMadeLongAgo.Age(3600);
    // Its lock is free, but the name lacks the inst- prefix, so it must stay.
    FakeInstance notOurs(base, "photos", false);
    fs::create_directories(base / "elsewhere");
    std::ofstream(base / "elsewhere" / "keep.txt") << "x";
    // A link with a matching name must be neither removed nor followed, or keep.txt would be lost.
    fs::create_directory_symlink(base / "elsewhere", base / "inst-4646-eeeeee");
    std::ofstream(base / "inst-4747-file") << "a file, not a folder";

    const std::vector<std::string> removed = InstanceFolder::RemoveStale(base.string());
    const struct {
        fs::path path;
        bool kept;
    } expected[] = {
        {gone.dir, false},
        {running.dir, true},
        {halfMadeNow.dir, true},
        {halfMadeLongAgo.dir, false},
        {notOurs.dir, true},
        {base / "inst-4646-eeeeee", true},
        {base / "elsewhere" / "keep.txt", true},
        {base / "inst-4747-file", true},
    };
    // symlink_status looks at the link itself, not at its target.
    for (const auto& e : expected) EXPECT_EQ(fs::exists(fs::symlink_status(e.path)), e.kept) << e.path;
    // The two are the ended instance and the old half-made folder.
    EXPECT_EQ(removed.size(), 2u);
    // A missing base is no error.
    EXPECT_TRUE(InstanceFolder::RemoveStale((base / "absent").string()).empty());
}

TEST(InstanceTemp, CreateFailsCleanlyWhereNoFolderCanBeMade) {
    QTemporaryDir root;
    const fs::path file = fs::path(root.path().toStdString()) / "plain";
    // A plain file stands where a parent folder is needed, so creation fails whatever rights the
    // user has.
    std::ofstream(file) << "x";
    InstanceFolder folder;
    EXPECT_FALSE(folder.Create((file / "tmp").string()));
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_FALSE(folder.Error().empty());
}
