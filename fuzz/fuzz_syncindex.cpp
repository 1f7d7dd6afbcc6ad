// Fuzz target for loading a sync index. Each input is tried twice: as the whole index file, and as
// a list of records that a well-formed index file then holds, so that the record decoding is
// reached without the file format in the way. A load must pass over the records it cannot
// decode, or refuse a file it cannot read at all with an error; what it did load must be saved
// and loaded again unchanged. A crash, a sanitizer report or a broken round trip is a fault.
// The index files live in memory (the index's file maker), so no run touches the disk.
//
// Record list: repeated [attribute byte][length byte][length bytes of data].
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/CSyncIndex.h"
#include "brisvel/Error.h"
#include "brisvel/PDBByteStream.h"
#include "files/CheckedFile.h"
#include "pdb/PDBDatabasePC.h"

namespace {

using namespace brisvel;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The files of this process, by full name.
std::map<std::string, std::vector<uint8_t>>& Disk() {
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

// A file held in Disk(), read as cFileIO reads (clamped at the end) and replaced whole.
class MemoryFile : public IPCFile, public CheckedFile {
  public:
    void Reset() override { cursor_ = 0; }
    void SetCursorPos(int32_t position) override { cursor_ = position; }
    int32_t CurrentPos() const override { return cursor_; }
    bool IsEOF() override { return cursor_ >= FileSize(); }
    int32_t FileSize() override { return open_ ? static_cast<int32_t>(Bytes().size()) : -1; }
    std::string FullFileName() const override { return folder_ + name_; }
    void FullFileName(const std::string& full) override {
        const size_t cut = full.find_last_of('/');
        if (cut != std::string::npos) folder_ = full.substr(0, cut + 1);
        name_ = cut == std::string::npos ? full : full.substr(cut + 1);
    }
    std::string FileName() const override { return name_; }
    std::string FileNameNoExt() const override { return name_.substr(0, name_.rfind('.')); }
    std::string FilePath() const override { return folder_; }
    void FilePath(const std::string& path) override { folder_ = path; }
    std::string FileExt() const override { return "pdb"; }
    void FileExt(const std::string&) override {}
    void ValidateDirectory(const std::string&) override {}
    void ValidateFile(const std::string&) override {}
    bool IsOpen() const override { return open_; }
    void SetTempFileInfo(const std::string&) override {}
    bool OpenTempFile(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    bool OpenFile(const std::string& stFileName, const std::string& sReadWrite,
                  const std::string&) override {
        if (!stFileName.empty()) FullFileName(stFileName);
        missing_ = Disk().count(FullFileName()) == 0;
        Check(sReadWrite == "R");  // the engine writes through ReplaceContent only
        open_ = !missing_;
        return open_;
    }
    void CloseFile() override { open_ = false; }
    void DeleteFile() override {
        open_ = false;
        Disk().erase(FullFileName());
    }
    bool MoveFile(const std::string&) override { return false; }
    bool CopyFile(const std::string&) override { return false; }
    bool RenameFile(const std::string&) override { return false; }
    void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet, int32_t llgBytesToRead,
                       const std::string&) override {
        const std::vector<uint8_t>& bytes = Bytes();
        Check(open_ && iOffSet >= 0 && llgBytesToRead > 0);
        Check(static_cast<size_t>(iOffSet) + static_cast<size_t>(llgBytesToRead) <= bytes.size());
        ByteArray.assign(bytes.begin() + iOffSet, bytes.begin() + iOffSet + llgBytesToRead);
        cursor_ = iOffSet + llgBytesToRead;
    }
    void WriteByteArray(const std::vector<uint8_t>&, int32_t, const std::string&) override {
        Check(false);
    }
    Date CreateDateTime() const override { return {}; }
    void CreateDateTime(Date) override {}
    Date ModifyDateTime() const override { return {}; }
    void ModifyDateTime(Date) override {}

    int LastErrno() const override { return missing_ ? ENOENT : 0; }
    std::string LastFailure() const override { return missing_ ? "no such file" : ""; }
    bool LastOpenFoundNoFile() const override { return missing_; }
    size_t ReadAt(uint8_t* to, uint32_t offset, uint32_t size) override {
        const std::vector<uint8_t>& bytes = Bytes();
        Check(open_ && size > 0 && size_t{offset} + size <= bytes.size());
        std::copy_n(bytes.begin() + offset, size, to);
        return size;
    }
    void ReplaceContent(const std::vector<uint8_t>& bytes, Date, Date) override {
        Check(!open_);
        Disk()[FullFileName()] = bytes;
    }

  private:
    const std::vector<uint8_t>& Bytes() { return Disk()[FullFileName()]; }
    std::string folder_, name_;
    int32_t cursor_ = 0;
    bool open_ = false, missing_ = false;
};

std::shared_ptr<CSyncIndex> Index(const std::string& name) {
    auto index = std::make_shared<CSyncIndex>();
    index->IndexFolder("/fuzz");
    index->DatabaseName(name);
    index->IndexFileMaker([] { return std::make_shared<MemoryFile>(); });
    return index;
}

// The records of the input as an index file written by the engine.
void WriteRecords(const std::string& path, const uint8_t* data, size_t size) {
    auto file = std::make_shared<MemoryFile>();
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

// A file the engine wrote must load; any other may be refused whole, with an error naming it.
void LoadAndRoundTrip(const std::string& name, bool mustLoad) {
    auto index = Index(name);
    std::vector<std::string> keys;
    try {
        keys = index->Keys();
    } catch (const Error& e) {
        Check(!mustLoad);
        Check(std::string(e.Description()).find(index->IndexFileName()) != std::string::npos);
        return;
    }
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
    Disk().clear();
    Disk()[Index("Whole")->IndexFileName()].assign(data, data + size);
    LoadAndRoundTrip("Whole", false);

    WriteRecords(Index("Listed")->IndexFileName(), data, size);
    LoadAndRoundTrip("Listed", true);
    return 0;
}
