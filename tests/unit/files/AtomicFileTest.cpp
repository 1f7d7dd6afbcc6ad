// The atomic write and the file lock: what a failed write leaves, links and read-only files,
// leftovers, waiting for a lock and the error when the wait runs out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/FileLock.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using namespace std::chrono_literals;

// Counts the direct entries of the folder, hidden names included, so a temporary file left beside
// the target shows up in the number.
size_t EntryCount(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFileTest, ReplacesWholeKeepsModeAndLeavesNothingBeside) {
    TempDir dir;
    TempDir::WriteFile(dir / "a.ini", "old");
    ::chmod((dir / "a.ini").c_str(), 0640);
    AtomicFile::Write(dir / "a.ini", std::string_view("new content"));
    EXPECT_EQ(TempDir::ReadFile(dir / "a.ini"), "new content");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.ini").c_str(), &st), 0);
    // The mask drops the file type bits. The new content arrives in a new file, so 0640 must have
    // been carried over from the old one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

TEST(AtomicFileTest, FollowsALinkAndKeepsIt) {
    TempDir dir;
    fs::create_directory(dir / "real");
    TempDir::WriteFile(dir / "real/MemoDB.pdb", "old");
    // The target is relative to the link's own folder. A rename onto the link's path would put a
    // plain file in its place, so the write has to go to the file the link names.
    fs::create_symlink("real/MemoDB.pdb", dir / "MemoDB.pdb");
    AtomicFile::Write(dir / "MemoDB.pdb", std::string_view("new"));
    EXPECT_TRUE(fs::is_symlink(dir / "MemoDB.pdb"));
    EXPECT_EQ(TempDir::ReadFile(dir / "real/MemoDB.pdb"), "new");
}

TEST(AtomicFileTest, RefusesWhatItMustNotReplace) {
    TempDir dir;
    TempDir::WriteFile(dir / "ro.pdb", "keep");
    ::chmod((dir / "ro.pdb").c_str(), 0444);
    fs::create_directory(dir / "folder.pdb");
    // Renaming over a file needs write permission on the folder, not on the file, so the read-only
    // case fails only if the write checks the target itself.
    for (const char* name : {"ro.pdb", "folder.pdb", "missing-folder/x.pdb"}) {
        SCOPED_TRACE(name);
        try {
            AtomicFile::Write(dir / name, std::string_view("new"));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(e.Description().find(name), std::string::npos) << e.Description();
        }
    }
    EXPECT_EQ(TempDir::ReadFile(dir / "ro.pdb"), "keep");
    // The two entries are ro.pdb and folder.pdb, which also shows that missing-folder wasn't
    // created.
    EXPECT_EQ(EntryCount(dir.Path()), 2u);  // no temporary file left behind
}

TEST(AtomicFileTest, LeftoversOfACrashAreRemovedOthersStay) {
    TempDir dir;
    // CreateTemporary returns an open descriptor and puts the name in temp. Closing the descriptor
    // at once leaves what a crash before the rename would leave.
    std::string temp;
    ::close(AtomicFile::CreateTemporary(dir / "a.ini", temp));
    TempDir::WriteFile(dir / ".a.ini.notours", "x");
    const auto old = fs::file_time_type::clock::now() - 2min;
    fs::last_write_time(temp, old);
    // The foreign file is made just as old, so its name alone must save it.
    fs::last_write_time(dir / ".a.ini.notours", old);
    AtomicFile::RemoveLeftovers(dir / "a.ini");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(dir / ".a.ini.notours"));
    // A whole folder: every leftover of a write goes, a fresh one (a write going on) stays.
    ::close(AtomicFile::CreateTemporary(dir / "b.txt", temp));
    fs::last_write_time(temp, old);
    // The fresh file keeps its current time, so age is what tells it from the leftover of b.txt.
    std::string fresh;
    ::close(AtomicFile::CreateTemporary(dir / "c.txt", fresh));
    AtomicFile::RemoveLeftoversIn(dir.Path());
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(dir / ".a.ini.notours"));
}

TEST(FileLockTest, ReadersShareAWriterWaitsThenFailsNamingTheFile) {
    TempDir dir;
    TempDir::WriteFile(dir / "Brisvel.ini", "[A]\n");
    FileLock first = FileLock::Open(dir / "Brisvel.ini", FileLock::kShared, false);
    // With a wait of 0 ms the second shared lock must be granted at once.
    FileLock second = FileLock::Open(dir / "Brisvel.ini", FileLock::kShared, false, 0ms);
    EXPECT_TRUE(first.Held() && second.Held());
    try {
        // The readers belong to this same process, so two opens conflict even without a second
        // process. The error comes after the 50 ms have run out.
        FileLock::Open(dir / "Brisvel.ini", FileLock::kExclusive, false, 50ms);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), FileLock::kErrLocked);
        EXPECT_NE(e.Description().find("Brisvel.ini is in use by another process"),
                  std::string::npos);
    }
    // Released meanwhile: the writer gets it within its wait.
    std::thread release([&] {
        std::this_thread::sleep_for(30ms);
        first.Release();
        second.Release();
    });
    // The 5 s are an upper bound: the lock is free after about 30 ms, and the long limit keeps a
    // slow machine from failing the test.
    EXPECT_TRUE(FileLock::Open(dir / "Brisvel.ini", FileLock::kExclusive, false, 5s).Held());
    release.join();
    // A missing file isn't an error for a shared lock. The result is a lock that holds nothing, so
    // callers must ask Held().
    EXPECT_FALSE(FileLock::Open(dir / "missing.ini", FileLock::kShared, false).Held());
    // Something else in a file's place is an error at once, never a wait.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.ini");
    // Opening a FIFO for reading normally blocks until a writer comes, so the open has to
    // recognise it without waiting.
    for (const char* name : {"fifo.ini", "folder.ini"})
        EXPECT_THROW(FileLock::Open(dir / name, FileLock::kShared, false), Error) << name;
}

TEST(FileLockTest, AWaiterLocksTheFileRenamedOverThePath) {
    TempDir dir;
    TempDir::WriteFile(dir / "a.reg", "old");
    FileLock writer = FileLock::Open(dir / "a.reg", FileLock::kExclusive, false);
    std::thread replace([&] {
        std::this_thread::sleep_for(30ms);
        // The rename puts a new file at the path while the writer's lock stays on the old one. A
        // waiter that kept its first descriptor would get its lock on "old".
        AtomicFile::Write(dir / "a.reg", std::string_view("new"));
        writer.Release();
    });
    FileLock reader = FileLock::Open(dir / "a.reg", FileLock::kShared, false, 5s);
    replace.join();
    char bytes[8] = {};
    // Reading through the locked descriptor, not the path, shows which file the lock is on. Both
    // texts have three bytes, so the content decides.
    ASSERT_EQ(::pread(reader.Descriptor(), bytes, sizeof bytes, 0), 3);
    EXPECT_EQ(std::string(bytes, 3), "new");
}

}  // namespace
}  // namespace brisvel
