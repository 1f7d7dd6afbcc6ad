// Files that are not well formed: every cut of the header and record list, offsets out of the
// file, descending offsets, a huge record count and blocks over the list are refused with the
// field named, without a read outside the file and without touching what the object held.
#include <gtest/gtest.h>

#include <ostream>

#include "PdbDatabaseFixture.h"
#include "pdb/PDBFormat.h"
#include "support/PdbMutations.h"

namespace brisvel::pdbtest {
namespace {

class CorruptFileTest : public DatabaseTest {
  protected:
    // Three records after an AppInfo and a SortInfo block; the list ends at 102.
    Bytes good = Build(Layout{.name = "Bad",
                              .appInfo = Bytes(6, 0xA0),
                              .sortInfo = Bytes(4, 0xB0),
                              .records = {{{1, 1}, 0, 1}, {{2, 2, 2}, 0, 2}, {{3}, 0, 3}}});
    const size_t listEnd = pdbformat::kHeaderSize + pdbformat::kEntrySize * Parse(good).count;

    // What a database holds, as read through the engine or found in the bytes.
    struct Contents {
        std::vector<ReadRecord> records;
        Bytes appInfo, sortInfo;
        bool operator==(const Contents&) const = default;
        friend void PrintTo(const Contents& c, std::ostream* os) {
            *os << "AppInfo " << ::testing::PrintToString(c.appInfo) << ", SortInfo "
                << ::testing::PrintToString(c.sortInfo);
            for (const ReadRecord& r : c.records)
                *os << ", record " << r.index << " (id " << r.uniqueId << ", attributes "
                    << r.attributes << ") " << ::testing::PrintToString(r.data);
        }
    };
    Contents read;  // what the last file that opened held

    // Opens the bytes and returns the error, or "" when the file opened.
    std::string Open(const Bytes& bytes) {
        Put("Bad", bytes);
        auto db = Db("Bad");
        const bool opened = db->OpenDatabase();
        if (opened) read = {ReadAll(*db), AppInfo(*db), SortInfo(*db)};
        EXPECT_FALSE(log->outside) << "a read reached past the end of the file";
        if (opened) return "";
        // The reason follows the file's name.
        const std::string named = dir / "Bad.pdb" + ": ";
        const std::string error = db->LastOpenError();
        EXPECT_EQ(error.rfind(named, 0), 0u) << error;
        return error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
    }

    // The contents the independent reader finds in well-formed bytes.
    static Contents Expected(const Bytes& file) {
        const Parsed p = Parse(file);
        const auto piece = [&](uint32_t offset, uint32_t size) {
            return Bytes(file.begin() + offset, file.begin() + offset + size);
        };
        Contents c{
            {}, piece(p.appInfoOffset, p.appInfoSize), piece(p.sortInfoOffset, p.sortInfoSize)};
        for (size_t i = 0; i < p.entries.size(); ++i) {
            const Parsed::Entry& e = p.entries[i];
            c.records.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(e.uniqueId),
                                 static_cast<int32_t>(e.attributes), piece(e.offset, e.size)});
        }
        return c;
    }
};

TEST_F(CorruptFileTest, TheGoodFileOpens) {
    EXPECT_EQ(Open(good), "");
    EXPECT_EQ(read, Expected(good));
}

TEST_F(CorruptFileTest, EveryCutOfTheHeaderAndListIsRefused) {
    for (size_t length = 0; length < listEnd; ++length) {
        SCOPED_TRACE(length);
        const std::string error = Open(CutAt(good, length));
        EXPECT_NE(error, "");
        const bool inHeader = length < static_cast<size_t>(pdbformat::kHeaderSize);
        EXPECT_NE(error.find(inHeader ? "header" : "record list"), std::string::npos) << error;
    }
}

// A cut that leaves every offset inside the file opens with exactly the bytes left (here the
// cut of the last record's byte, which leaves it empty); any other is refused naming the piece.
TEST_F(CorruptFileTest, EveryCutOfTheDataOpensConsistentlyOrNamesTheRecord) {
    int opened = 0;
    for (size_t length = listEnd; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut = CutAt(good, length);
        const std::string error = Open(cut);
        if (error.empty()) {
            ++opened;
            EXPECT_EQ(read, Expected(cut));
        } else {
            EXPECT_TRUE(error.find("record") == 0 || error.find("AppInfo") == 0 ||
                        error.find("SortInfo") == 0)
                << error;
        }
    }
    EXPECT_EQ(opened, 1);
}

TEST_F(CorruptFileTest, BadOffsetsAndCountsNameTheField) {
    struct Case {
        const char* what;
        Bytes bad;
        const char* error;
    };
    const uint32_t size = static_cast<uint32_t>(good.size());
    const std::vector<Case> cases = {
        {"record past the end", SetRecordOffset(good, 2, size + 1), "record 2: offset 0x"},
        {"record inside the header", SetRecordOffset(good, 1, 10),
         "record 1: offset 0xA lies inside the header"},
        {"record inside the list", SetRecordOffset(good, 3, 101),
         "record 3: offset 0x65 lies inside"},
        {"descending offsets", SetRecordOffset(good, 1, 117),
         "record 1: offset 0x75 lies after record 2 at 0x74"},
        {"huge record count", SetRecordCount(good, 0xFFFF), "record list: 65535 entries end at"},
        {"AppInfo over the list", SetAppInfoOffset(good, 90), "AppInfo: offset 0x5A lies inside"},
        {"AppInfo past the end", SetAppInfoOffset(good, size + 10), "AppInfo: offset"},
        {"SortInfo before AppInfo", SetSortInfoOffset(good, 103),
         "AppInfo: offset 0x68 lies after the SortInfo"},
        {"SortInfo after the records", SetSortInfoOffset(good, size - 1), "SortInfo: offset"},
        {"a resource database", SetAttributes(good, pdbformat::kResourceDatabaseAttribute),
         "resource database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = Open(c.bad);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(CorruptFileTest, ARefusedFileLeavesTheDatabaseAsItWas) {
    Put("Bad", good);
    auto db = Db("Bad");
    ASSERT_TRUE(db->OpenDatabase());
    db->CloseDatabase();
    Put("Bad", SetRecordCount(good, 0xFFFF));
    EXPECT_FALSE(db->OpenDatabase());
    EXPECT_EQ(db->RecordCount(), 3);
    EXPECT_FALSE(db->FileObject()->IsOpen());
}

TEST_F(CorruptFileTest, MissingOrOddFillerBytesAreFine) {
    for (Layout layout : {Layout{.name = "Bad", .records = {{{1}, 0, 1}}, .filler = false},
                          Layout{.name = "Bad", .records = {{{1}, 0, 1}}, .fillerValue = 0xFFFF}}) {
        EXPECT_EQ(Open(Build(layout)), "");
    }
}

}  // namespace
}  // namespace brisvel::pdbtest
