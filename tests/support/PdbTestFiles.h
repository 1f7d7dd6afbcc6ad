// Test helpers for the PDB engine: an independent writer and reader of PDB bytes (written from the
// format's description, sharing no code with the engine), a file object that records every read,
// and a fixed clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/IPCFile.h"
#include "brisvel/PDBByteStream.h"

namespace brisvel::pdbtest {

using Bytes = std::vector<uint8_t>;

void PutBig(Bytes& b, size_t at, uint32_t value, int width);
uint32_t GetBig(const Bytes& b, size_t at, int width);
Bytes ToBytes(const std::string& text);

struct Record {
    Bytes data;
    uint8_t attributes = 0;
    uint32_t uniqueId = 0;
};

// What a file holds, in the order a Palm writer lays it out.
struct Layout {
    std::string name = "TestDB";
    uint16_t attributes = 0, version = 1;
    uint32_t created = 0xB0000000, modified = 0xB0000100, backup = 0, modificationNumber = 3;
    std::string type = "DATA", creator = "test";
    uint32_t seed = 0, nextRecordListId = 0;
    Bytes appInfo = {}, sortInfo = {};
    std::vector<Record> records = {};
    bool filler = true;        // the two bytes after the list
    uint16_t fillerValue = 0;  // what they hold
};
Bytes Build(const Layout& layout);

// An independent reading of a well-formed file.
struct Parsed {
    std::string name;
    uint32_t attributes = 0, version = 0, created = 0, modified = 0, backup = 0,
             modificationNumber = 0;
    uint32_t appInfoOffset = 0, sortInfoOffset = 0, seed = 0, nextRecordListId = 0, count = 0;
    std::string type, creator;
    struct Entry {
        uint32_t offset, size, attributes, uniqueId;
    };
    std::vector<Entry> entries;
    uint32_t appInfoSize = 0, sortInfoSize = 0;
};
Parsed Parse(const Bytes& file);

// A cFileIO that records the position and length of every read asked of it.
struct ReadLog {
    struct Read {
        int64_t offset, count;
    };
    std::vector<Read> reads;
    int64_t fileSize = -1;
    bool outside = false;  // a read reached beyond the end of the file
};
std::shared_ptr<IPCFile> LoggingFile(std::shared_ptr<ReadLog> log);

// Date::Now fixed at 2024-03-05 13:00:00 while the object lives; TodayPalm is its day in Palm
// seconds.
struct FixedClock {
    FixedClock();
    ~FixedClock();
};
constexpr uint32_t kTodayPalm = 3792441600u;  // 2024-03-05 00:00 in seconds since 1904-01-01

// A byte stream whose array is set to the given bytes.
PDBByteStream Stream(const Bytes& bytes);

}  // namespace brisvel::pdbtest
