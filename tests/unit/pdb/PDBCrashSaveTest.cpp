// A save killed at random moments: afterwards the file always opens and holds either the content
// it had before or the complete new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "PdbDatabaseFixture.h"

namespace brisvel::pdbtest {
namespace {

constexpr int kRecords = 10000;
constexpr int kRecordSize = 100;
constexpr int kRuns = 100;

Bytes RecordOf(int version, int index) {
    Bytes b(kRecordSize, static_cast<uint8_t>(version));
    b[0] = static_cast<uint8_t>(index);
    b[1] = static_cast<uint8_t>(index >> 8);
    return b;
}

class CrashSaveTest : public DatabaseTest {
  protected:
    // The version every record of the file holds, or -1 when the file is not one whole version.
    int VersionOnDisk() {
        auto db = Db("Crash");
        if (!db->OpenDatabase()) return -1;
        const auto records = ReadAll(*db);
        if (records.size() != kRecords) return -1;
        const int version = records[0].data.at(2);
        for (int i = 0; i < kRecords; ++i)
            if (records[i].data != RecordOf(version, i) || records[i].uniqueId != i + 1) return -1;
        return version;
    }
    // Rewrites every record with the version in a child process; returns its pid.
    pid_t SaveInChild(int version) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        auto db = Db("Crash");
        if (!db->OpenDatabase()) _exit(3);
        for (int i = 0; i < kRecords; ++i) Add(*db, RecordOf(version, i), i + 1, 0, i + 1);
        try {
            db->CloseDatabase();
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }
};

TEST_F(CrashSaveTest, AKilledSaveLeavesTheOldOrTheNewFile) {
    auto db = Db("Crash");
    db->CreateDatabase();
    for (int i = 0; i < kRecords; ++i) Add(*db, RecordOf(0, i));
    db->CloseDatabase();
    ASSERT_EQ(VersionOnDisk(), 0);

    // How long a whole save takes here, so that the kills fall before, inside and after it.
    const auto start = std::chrono::steady_clock::now();
    const pid_t timed = SaveInChild(1);
    int status = 0;
    waitpid(timed, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(VersionOnDisk(), 1);

    std::mt19937 random(20240305);
    std::uniform_int_distribution<int64_t> delay(0, span.count() * 5 / 4);
    int current = 1, replaced = 0;
    for (int run = 0; run < kRuns; ++run) {
        const int next = (run + 2) % 256;
        const pid_t pid = SaveInChild(next);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        const int version = VersionOnDisk();
        ASSERT_TRUE(version == current || version == next)
            << "run " << run << ": found " << version << ", expected " << current << " or " << next;
        replaced += version == next;
        current = version;
    }
    RecordProperty("saves_completed_before_the_kill", replaced);
}

}  // namespace
}  // namespace brisvel::pdbtest
