// Fuzz target for loading a sync index. Each input is tried twice: as the whole index file, and as
// a list of records that a well-formed index file then holds, so that the record decoding is
// reached without the file format in the way. A load must pass over whatever it cannot decode;
// what it did load must be saved and loaded again unchanged. A crash, a sanitizer report or a
// broken round trip is a fault.
//
// Record list: repeated [attribute byte][length byte][length bytes of data].
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/CSyncIndex.h"
#include "brisvel/PDBByteStream.h"
#include "files/cFileIO.h"
#include "pdb/PDBDatabasePC.h"
#include "platform/paths/Paths.h"

namespace {

using namespace brisvel;
namespace fs = std::filesystem;

void Check(bool condition) {
    if (!condition) std::abort();
}

// A folder of this process, in memory where the system has such a folder; removed at the end.
struct ProcessFolder {
    std::string path;
    ProcessFolder() {
        const std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : platform::TempFolder();
        path = base + "/brisvel-fuzz-syncindex-" + std::to_string(::getpid());
        fs::create_directories(path);
    }
    ~ProcessFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const std::string& Folder() {
    static const ProcessFolder folder;
    return folder.path;
}

std::shared_ptr<CSyncIndex> Index(const std::string& name) {
    auto index = std::make_shared<CSyncIndex>();
    index->IndexFolder(Folder());
    index->DatabaseName(name);
    return index;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The records of the input as an index file written by the engine.
void WriteRecords(const std::string& path, const uint8_t* data, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    auto file = std::make_shared<cFileIO>();
    file->FullFileName(path);
    PDBDatabasePC db(file);
    db.PDBDatabaseName(file->FileNameNoExt());
    db.CreatorId("BVL1");
    db.DatabaseType("INDX");
    db.CreateDatabase(PDBDatabasePC::kLeaveSyncIndex);
    PDBByteStream stream;
    for (size_t at = 0; at + 2 <= size;) {
        const uint8_t attributes = data[at] & 0x0F;
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        at += 2;
        if (n > 0) {
            stream.ByteArray(std::vector<uint8_t>(data + at, data + at + n));
            int32_t id = 0;
            int16_t category = 0;
            auto a = static_cast<eRecordAttribute>(attributes);
            db.Update(-1, id, category, a, stream);
        }
        at += n;
    }
    db.CloseDatabase(PDBDatabasePC::kLeaveSyncIndex);
}

void LoadAndRoundTrip(const std::string& name) {
    auto index = Index(name);
    const std::vector<std::string> keys = index->Keys();
    Check(!index->Changed());
    if (keys.empty()) return;
    Check(index->SyncIndexExists());
    std::vector<int32_t> ids;
    for (const std::string& key : keys) {
        Check(!key.empty());
        ids.push_back(index->UniqueId(key));
        Check(ids.back() != 0);
    }
    // Saved under another name and loaded again: the same keys with the same ids.
    auto copy = Index(name + "-copy");
    for (size_t k = 0; k < keys.size(); ++k) copy->Add(keys[k], ids[k]);
    copy->CloseIndex();
    Check(!copy->Changed());
    auto again = Index(name + "-copy");
    Check(again->Keys().size() == keys.size());
    for (size_t k = 0; k < keys.size(); ++k) Check(again->UniqueId(keys[k]) == ids[k]);
    again->Clear();
    again->CloseIndex();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto probe = Index("Whole");
    WriteFile(probe->IndexFileName(), data, size);
    probe.reset();
    LoadAndRoundTrip("Whole");

    auto listed = Index("Listed");
    const std::string path = listed->IndexFileName();
    listed.reset();
    WriteRecords(path, data, size);
    LoadAndRoundTrip("Listed");
    return 0;
}
