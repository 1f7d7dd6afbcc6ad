// Fuzz target for opening PDB files: the input is the whole file. OpenDatabase must either refuse
// it or deliver a table whose every record and block lies inside the file and reads back whole;
// a crash, a sanitizer report or a read outside the file is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/IPCFile.h"
#include "pdb/PDBDatabasePC.h"

namespace {

using namespace brisvel;

// Uses abort rather than assert, so a failed check still stops the run in a build with NDEBUG
// defined.
void Check(bool condition) {
    if (!condition) std::abort();
}

// A file held in memory, read as cFileIO reads (clamped at the end); reads outside abort.
class MemoryFile : public IPCFile {
  public:
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    void Reset() override { cursor_ = 0; }
    void SetCursorPos(int32_t position) override { cursor_ = position; }
    int32_t CurrentPos() const override { return cursor_; }
    // A closed file counts as ended: FileSize gives -1 then, and a cursor of 0 is already past it.
    bool IsEOF() override { return cursor_ >= FileSize(); }
    int32_t FileSize() override { return open_ ? static_cast<int32_t>(bytes_.size()) : -1; }
    std::string FullFileName() const override { return "/fuzz/" + name_; }
    // The name is kept as given, with no folder split off; the getter puts "/fuzz/" before it, so
    // "Fuzz.pdb" reads back as "/fuzz/Fuzz.pdb".
    void FullFileName(const std::string& stFileName) override { name_ = stFileName; }
    std::string FileName() const override { return name_; }
    std::string FileNameNoExt() const override { return name_.substr(0, name_.rfind('.')); }
    std::string FilePath() const override { return "/fuzz/"; }
    void FilePath(const std::string&) override {}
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
        if (!stFileName.empty()) name_ = stFileName;
        // Only the mode "R" opens the file. Any other mode returns false and also leaves a file
        // that was open closed.
        open_ = sReadWrite == "R";
        return open_;
    }
    void CloseFile() override { open_ = false; }
    void DeleteFile() override { open_ = false; }
    bool MoveFile(const std::string&) override { return false; }
    bool CopyFile(const std::string&) override { return false; }
    bool RenameFile(const std::string&) override { return false; }
    void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet, int32_t llgBytesToRead,
                       const std::string&) override {
        Check(open_);
        // The signs are checked before the casts below, which would turn a negative offset into a
        // huge one. A read of zero bytes aborts too, so the reader has to skip empty blocks
        // itself.
        Check(iOffSet >= 0 && llgBytesToRead > 0);
        // Both values are widened before the addition, so the sum cannot overflow int32_t. With
        // 100 bytes, offset 90 and length 10 pass, while length 11 aborts.
        Check(static_cast<size_t>(iOffSet) + static_cast<size_t>(llgBytesToRead) <= bytes_.size());
        ByteArray.assign(bytes_.begin() + iOffSet, bytes_.begin() + iOffSet + llgBytesToRead);
        cursor_ = iOffSet + llgBytesToRead;
    }
    void WriteByteArray(const std::vector<uint8_t>&, int32_t, const std::string&) override {}
    Date CreateDateTime() const override { return {}; }
    void CreateDateTime(Date) override {}
    Date ModifyDateTime() const override { return {}; }
    void ModifyDateTime(Date) override {}

  private:
    std::vector<uint8_t> bytes_;
    std::string name_;
    int32_t cursor_ = 0;
    bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    // The file gets its own copy of the bytes; data stays untouched as the reference for the
    // comparisons below.
    auto file = std::make_shared<MemoryFile>(bytes);
    file->FullFileName("Fuzz.pdb");
    PDBDatabasePC db(file);
    db.PDBDatabaseName("Fuzz");
    if (!db.OpenDatabase()) {
        Check(!db.LastOpenError().empty());
        return 0;
    }
    // Every record in order, then a few out of order, each whole and inside the file.
    PDBByteStream s;
    int32_t index = 0, id = 0;
    int16_t category = 0;
    eRecordAttribute attributes{};
    int32_t count = 0;
    db.IterationIndex(0);
    while (db.ReadNext(index, id, category, attributes, s)) {
        const RecordSlot& slot = db.Slot(index);
        // Record indexes start at 1 and rise by one: the first pass needs index 1, the second 2. A
        // skipped or repeated record aborts here.
        Check(++count == index);
        Check(s.Bytes().size() == static_cast<size_t>(slot.size));
        // The sum is taken in 64 bits, as in 32 bits offset 0xFFFFFFF0 plus size 0x20 would wrap
        // to 0x10 and pass. This check and the size check before it must precede the comparison
        // below, which reads the input at that offset.
        Check(uint64_t{slot.offset} + static_cast<uint32_t>(slot.size) <= size);
        Check(std::equal(s.Bytes().begin(), s.Bytes().end(), data + slot.offset));
    }
    Check(count == db.RecordCount());
    // Steps backwards by 7 from the last record: 20 records give 20, 13 and 6. An empty table
    // skips the loop.
    for (int32_t i = count; i >= 1; i -= 7)
        Check(db.ReadNextByIndex(i, id, category, attributes, s));
    // The stream still holds the last record read, so for an empty block the size check also
    // proves that the old bytes were dropped.
    db.ReadAppInfoBlock(s);
    Check(s.Bytes().size() == db.AppInfoExtent().size);
    db.ReadSortInfoBlock(s);
    Check(s.Bytes().size() == db.SortInfoExtent().size);
    db.CloseDatabase();
    return 0;
}
