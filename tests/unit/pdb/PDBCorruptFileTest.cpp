// Files that are not well formed: every cut of the header and record list, offsets out of the
// file, descending offsets, a huge record count and blocks over the list are refused with the
// field named, without a read outside the file and without touching what the object held.
#include <gtest/gtest.h>

#include <ostream>

#include "PdbDatabaseFixture.h"

namespace brisvel::pdbtest {
namespace {

class CorruptFileTest : public DatabaseTest {
  protected:
    // Three records after an AppInfo and a SortInfo block; the list ends at 102.
    Bytes good = Build(Layout{.name = "Bad",
                              .appInfo = Bytes(6, 0xA0),
                              .sortInfo = Bytes(4, 0xB0),
                              .records = {{{1, 1}, 0, 1}, {{2, 2, 2}, 0, 2}, {{3}, 0, 3}}});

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
    for (size_t length = 0; length < 102; ++length) {
        SCOPED_TRACE(length);
        const std::string error = Open(Bytes(good.begin(), good.begin() + length));
        EXPECT_NE(error, "");
        EXPECT_NE(error.find(length < 78 ? "header" : "record list"), std::string::npos) << error;
    }
}

// A cut that leaves every offset inside the file opens with exactly the bytes left (here the
// cut of the last record's byte, which leaves it empty); any other is refused naming the piece.
TEST_F(CorruptFileTest, EveryCutOfTheDataOpensConsistentlyOrNamesTheRecord) {
    int opened = 0;
    for (size_t length = 102; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(good.begin(), good.begin() + length);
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
        size_t at;
        uint32_t value;
        int width;
        const char* error;
    };
    const uint32_t size = static_cast<uint32_t>(good.size());
    const std::vector<Case> cases = {
        {"record past the end", 78 + 8, size + 1, 4, "record 2: offset 0x"},
        {"record inside the header", 78, 10, 4, "record 1: offset 0xA lies inside the header"},
        {"record inside the list", 78 + 16, 101, 4, "record 3: offset 0x65 lies inside"},
        {"descending offsets", 78, 117, 4, "record 1: offset 0x75 lies after record 2 at 0x74"},
        {"huge record count", 76, 0xFFFF, 2, "record list: 65535 entries end at"},
        {"AppInfo over the list", 52, 90, 4, "AppInfo: offset 0x5A lies inside"},
        {"AppInfo past the end", 52, size + 10, 4, "AppInfo: offset"},
        {"SortInfo before AppInfo", 56, 103, 4, "AppInfo: offset 0x68 lies after the SortInfo"},
        {"SortInfo after the records", 56, size - 1, 4, "SortInfo: offset"},
        {"a resource database", 32, 0x0001, 2, "resource database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        PutBig(bad, c.at, c.value, c.width);
        const std::string error = Open(bad);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(CorruptFileTest, ARefusedFileLeavesTheDatabaseAsItWas) {
    Put("Bad", good);
    auto db = Db("Bad");
    ASSERT_TRUE(db->OpenDatabase());
    db->CloseDatabase();
    Bytes bad = good;
    PutBig(bad, 76, 0xFFFF, 2);
    Put("Bad", bad);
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
