// Independent PDB writer and reader, the read-logging file object and the fixed clock.
#include "support/PdbTestFiles.h"
#include "common/DateClock.h"

#include "brisvel/Date.h"
#include "files/cFileIO.h"

namespace brisvel::pdbtest {

// Builds PDB images from a Layout and parses them back with offsets written out here, so tests can
// check the engine against a second reading of the format. Build appends each block and fills in
// its offset through PutBig, which grows the buffer when needed; Parse reads the offsets with
// GetBig and derives the block sizes from the distances between them. The rest supports such
// tests: a file object that logs its reads, and a clock fixed while a FixedClock exists.
void PutBig(Bytes& b, size_t at, uint32_t value, int width) {
    if (b.size() < at + static_cast<size_t>(width)) b.resize(at + static_cast<size_t>(width));
    for (int i = width - 1; i >= 0; --i) {
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// Bytes 01 02 with width 2 give 0x0102, which is 258. Reading past the end raises
// std::out_of_range through at().
uint32_t GetBig(const Bytes& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | b.at(at + static_cast<size_t>(i));
    return v;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

namespace {
// Fills exactly width bytes, cutting longer text and padding shorter text with zeros. Unlike
// PutBig it does not grow the buffer, so the field must already exist.
void PutText(Bytes& b, size_t at, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        b[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}
}  // namespace

Bytes Build(const Layout& s) {
    const size_t n = s.records.size();
    // The header takes 78 bytes and each list entry 8: three records with filler give 78 + 24 + 2
    // = 104, where the first block then starts.
    Bytes b(78 + 8 * n + (s.filler ? 2 : 0), 0);
    PutText(b, 0, s.name, 32);
    PutBig(b, 32, s.attributes, 2);
    PutBig(b, 34, s.version, 2);
    PutBig(b, 36, s.created, 4);
    PutBig(b, 40, s.modified, 4);
    PutBig(b, 44, s.backup, 4);
    PutBig(b, 48, s.modificationNumber, 4);
    PutText(b, 60, s.type, 4);
    PutText(b, 64, s.creator, 4);
    PutBig(b, 68, s.seed, 4);
    PutBig(b, 72, s.nextRecordListId, 4);
    PutBig(b, 76, static_cast<uint32_t>(n), 2);
    if (s.filler) PutBig(b, 78 + 8 * n, s.fillerValue, 2);
    if (!s.appInfo.empty()) {
        // The current size is the offset of the block about to be appended, so it must be stored
        // before the insert. An empty block keeps offset 0, which Parse takes as absent.
        PutBig(b, 52, static_cast<uint32_t>(b.size()), 4);
        b.insert(b.end(), s.appInfo.begin(), s.appInfo.end());
    }
    if (!s.sortInfo.empty()) {
        PutBig(b, 56, static_cast<uint32_t>(b.size()), 4);
        b.insert(b.end(), s.sortInfo.begin(), s.sortInfo.end());
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t e = 78 + 8 * i;
        PutBig(b, e, static_cast<uint32_t>(b.size()), 4);
        b[e + 4] = s.records[i].attributes;
        PutBig(b, e + 5, s.records[i].uniqueId, 3);
        b.insert(b.end(), s.records[i].data.begin(), s.records[i].data.end());
    }
    return b;
}

Parsed Parse(const Bytes& b) {
    Parsed p;
    for (size_t i = 0; i < 32 && b.at(i) != 0; ++i) p.name += static_cast<char>(b[i]);
    p.attributes = GetBig(b, 32, 2);
    p.version = GetBig(b, 34, 2);
    p.created = GetBig(b, 36, 4);
    p.modified = GetBig(b, 40, 4);
    p.backup = GetBig(b, 44, 4);
    p.modificationNumber = GetBig(b, 48, 4);
    p.appInfoOffset = GetBig(b, 52, 4);
    p.sortInfoOffset = GetBig(b, 56, 4);
    for (size_t i = 60; i < 64 && b[i]; ++i) p.type += static_cast<char>(b[i]);
    for (size_t i = 64; i < 68 && b[i]; ++i) p.creator += static_cast<char>(b[i]);
    p.seed = GetBig(b, 68, 4);
    p.nextRecordListId = GetBig(b, 72, 4);
    p.count = GetBig(b, 76, 2);
    for (uint32_t i = 0; i < p.count; ++i) {
        const size_t e = 78 + 8 * i;
        p.entries.push_back({GetBig(b, e, 4), 0, b.at(e + 4), GetBig(b, e + 5, 3)});
    }
    // A record ends where the next begins, the last at the end of the file: offsets 104 and 110 in
    // 125 bytes give sizes 6 and 15. The offsets must ascend, since the subtraction is unsigned.
    for (uint32_t i = 0; i < p.count; ++i)
        p.entries[i].size =
            (i + 1 < p.count ? p.entries[i + 1].offset : static_cast<uint32_t>(b.size())) -
            p.entries[i].offset;
    // App info ends at the sort info if there is one, else at the first record, or at the end of
    // the file when there are no records.
    const uint32_t firstData = p.count ? p.entries[0].offset : static_cast<uint32_t>(b.size());
    if (p.appInfoOffset)
        p.appInfoSize = (p.sortInfoOffset ? p.sortInfoOffset : firstData) - p.appInfoOffset;
    if (p.sortInfoOffset) p.sortInfoSize = firstData - p.sortInfoOffset;
    return p;
}

namespace {

class LoggingFileIO : public cFileIO {
  public:
    explicit LoggingFileIO(std::shared_ptr<ReadLog> log) : log_(std::move(log)) {}
    void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet, int32_t llgBytesToRead,
                       const std::string& ReadOption) override {
        const int64_t size = FileSize();
        log_->fileSize = size;
        log_->reads.push_back({iOffSet, llgBytesToRead});
        // The sum is made in 64 bits so that a large offset cannot overflow. In a 100-byte file,
        // 10 bytes from 90 are inside and 11 are not. The flag is never cleared here, so one such
        // read marks the whole log.
        if (iOffSet < 0 || llgBytesToRead <= 0 || iOffSet + int64_t{llgBytesToRead} > size)
            log_->outside = true;
        cFileIO::ReadByteArray(ByteArray, iOffSet, llgBytesToRead, ReadOption);
    }

  private:
    std::shared_ptr<ReadLog> log_;
};

Date FixedNow() {
    return Date::FromParts(2024, 3, 5, 13, 0, 0);
}

}  // namespace

// The log is shared, so a test can keep its own pointer and inspect the reads after the file
// object is gone.
std::shared_ptr<IPCFile> LoggingFile(std::shared_ptr<ReadLog> log) {
    return std::make_shared<LoggingFileIO>(std::move(log));
}

FixedClock::FixedClock() {
    SetDateClock(&FixedNow);
}
FixedClock::~FixedClock() {
    // Passes nullptr and not the clock set before, so the end of a nested FixedClock also ends the
    // outer one's effect.
    SetDateClock(nullptr);
}

PDBByteStream Stream(const Bytes& bytes) {
    PDBByteStream s;
    s.ByteArray(bytes);
    return s;
}

}  // namespace brisvel::pdbtest
