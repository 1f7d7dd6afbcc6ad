// AppInfo and SORT blocks of AppForge tables: exact bytes, round trips, damaged blocks.
#include "brisvel/PDBAppforgeDefinition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brisvel/Error.h"

namespace brisvel {
namespace {

using Bytes = std::vector<uint8_t>;

PDBByteStream StreamOf(const Bytes& bytes) {
    PDBByteStream stream;
    stream.ByteArray(bytes);
    return stream;
}

// A result of 0 stands for "no error raised", so one comparison can check success and failure
// alike. Only Error is caught; an exception of another type passes through and fails the test.
template <class F>
int32_t ErrorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.Number();
    }
    return 0;
}

// Copies the characters without a terminator and without growing the vector, so the block must
// already reach at + text.size(). The 0 behind a name comes from the zero-filled block.
void Put(Bytes& bytes, size_t at, const std::string& text) {
    std::memcpy(bytes.data() + at, text.data(), text.size());
}

// High byte first. Bits above the low 16 are dropped: 0x8001 becomes 80 01, while 65536 would be
// written as 0.
void Put16(Bytes& bytes, size_t at, size_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

size_t Get16(const Bytes& bytes, size_t at) {
    return bytes[at] * 256u + bytes[at + 1];
}

// The standard category part: flags, names (one of 16 characters, one padded with spaces, one
// with stale bytes after its terminator, one in Windows-1252), ids and the last unique id.
Bytes CategoryBlock() {
    // Two bytes of flags, 16 name slots of 16 bytes (slot i starts at 2 + 16 * i), 16 ids from 258
    // and the last unique id at 274 take 275 bytes; one zero byte fills the part up to 276.
    Bytes b(276, 0);
    Put16(b, 0, 0x8001);
    Put(b, 2, "Unfiled");
    Put(b, 18, "SixteenCharsLong");
    Put(b, 34, "  Business  ");
    // The explicit length keeps the bytes after the zero; built from the bare literal, the string
    // would end at "Abc" and there would be no stale tail.
    Put(b, 50, std::string("Abc\0iled", 8));
    Put(b, 66, "Caf\xE9");
    // From slot 1 on the id differs from the slot number, so a reader that returned the index
    // instead of the id would be noticed: slot 5 has id 15, slot 15 has 45.
    for (size_t i = 0; i < 16; ++i) b[258 + i] = static_cast<uint8_t>(i * 3);
    b[274] = 47;
    return b;
}

// A built block given the category part and a table name: the names move back by its length.
Bytes WithCategoriesAndTable(Bytes block, const std::string& table) {
    const Bytes categories = CategoryBlock();
    std::copy(categories.begin(), categories.end(), block.begin());
    const size_t n = Get16(block, 292);
    const size_t names = 300 + 6 * n;
    // The block must have been built with an empty table name, whose single 0 sits at this place.
    // Inserting in front of it makes that 0 the terminator of the new name. The table name
    // position at 290 stays right because the start of the name does not move.
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(names), table.begin(), table.end());
    // The length word has to grow with the block. With three fields and "Orders", the first field
    // name also moves from position 24 + 18 + 1 = 43 to 49.
    Put16(block, 288, Get16(block, 288) + table.size());
    for (size_t i = 0; i < n; ++i)
        Put16(block, 300 + 6 * i, Get16(block, 300 + 6 * i) + table.size());
    return block;
}

TEST(PDBAppforgeDefinition, OneStringFieldBlockHasTheExactLayout) {
    PDBAppforgeDefinition d;
    d.AddFieldName("f0", eStringField);
    // 300 bytes up to the field table, 6 for the one entry, 1 for the empty table name and 3 for
    // "f0" with its terminator make 310. Stored positions count from byte 276, so 30 means byte
    // 306 and 31 means byte 307.
    Bytes expected(310, 0);
    Put(expected, 276, "APPFORG2");
    expected[289] = 33;  // L - 277
    expected[291] = 30;  // table name position 24 + 6
    expected[293] = 1;   // one field
    expected[295] = 1;   // minimum record size
    expected[301] = 31;  // field name position
    expected[303] = 5;   // eStringField; byte 306 is the empty table name's 0
    Put(expected, 307, "f0");
    EXPECT_EQ(d.AppInfoBlock()->Bytes(), expected);
}

TEST(PDBAppforgeDefinition, MinimumRecordSizeAndPositionsCoverEveryType) {
    PDBAppforgeDefinition d;
    // The type codes run from 0 to 10 in step with the fields, which is why the loop further down
    // can compare the stored code with i.
    for (int t = eInvalidField; t <= eSignatureField; ++t)
        d.AddFieldName("n" + std::to_string(t), static_cast<eFieldTypes>(t));
    const Bytes b = d.AppInfoBlock()->Bytes();
    // The terms stand in the order of the type codes and add up to 34. eInvalidField adds nothing,
    // and eStringField, code 5, adds 1, the terminator of an empty string.
    EXPECT_EQ(Get16(b, 294), 0u + 1 + 2 + 4 + 4 + 1 + 1 + 4 + 8 + 8 + 1);
    EXPECT_EQ(Get16(b, 290), 24u + 66);
    // The field table starts 24 bytes after byte 276 and has 11 entries of 6 bytes; the empty
    // table name adds one more. The first field name is therefore at 91 and the second at 94.
    size_t position = 24 + 66 + 1;
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(Get16(b, 300 + 6 * i), position);
        EXPECT_EQ(Get16(b, 302 + 6 * i), i);
        // "n0" to "n9" take 3 bytes with their terminator and "n10" takes 4, so position ends at
        // 91 + 34 = 125. That makes the block 401 bytes long and its length word 124.
        position += (i < 10 ? 2 : 3) + 1;
    }
    EXPECT_EQ(b.size(), 301u + 66 + position - (24 + 66 + 1));
    EXPECT_EQ(Get16(b, 288), b.size() - 277);
}

TEST(PDBAppforgeDefinition, ParsesWhatItBuildsWithCategoriesAndTableName) {
    PDBAppforgeDefinition source;
    source.AddFieldName("Name", eStringField);
    source.AddFieldName("Count", eIntegerField);
    source.AddFieldName("When", eDateField);
    const Bytes block = WithCategoriesAndTable(source.AppInfoBlock()->Bytes(), "Orders");

    PDBAppforgeDefinition d;
    ASSERT_TRUE(d.IsAppforgeData(StreamOf(block)));
    EXPECT_EQ(d.TableName(), "Orders");
    ASSERT_EQ(d.FieldCount(), 3);
    EXPECT_EQ(d.FieldName(1), "Name");
    EXPECT_EQ(d.FieldType(1), eStringField);
    EXPECT_EQ(d.FieldName(2), "Count");
    EXPECT_EQ(d.FieldType(2), eIntegerField);
    EXPECT_EQ(d.FieldName(3), "When");
    EXPECT_EQ(d.FieldType(3), eDateField);
    EXPECT_EQ(d.CategoryRenameFlags(), 0x8001);
    EXPECT_EQ(d.CategoryID(5), 15);
    EXPECT_EQ(d.LastUniqueID(), 47);
    // Carried back byte for byte, except that the padded name comes back trimmed and the stale
    // tail after a terminator as zeros.
    Bytes expected = block;
    // Slot 2 covers bytes 34 to 49, and the eight bytes put into slot 3 end at 57, so one fill
    // clears both. Slot 4 stays as it is: its last letter must come back as the single byte E9.
    std::fill(expected.begin() + 34, expected.begin() + 58, 0);
    Put(expected, 34, "Business");
    Put(expected, 50, "Abc");
    EXPECT_EQ(d.AppInfoBlock()->Bytes(), expected);
}

TEST(PDBAppforgeDefinition, PlainCategoryBlockIsNotAppforgeButItsCategoriesAreStored) {
    PDBAppforgeDefinition d;
    d.AddFieldName("kept", eLongField);
    // A false result does not mean that nothing changed: the categories are taken over from the
    // block, and only the field list stays as it was.
    EXPECT_FALSE(d.IsAppforgeData(StreamOf(CategoryBlock())));
    EXPECT_EQ(d.CategoryName(0), "Unfiled");
    EXPECT_EQ(d.CategoryName(1), "SixteenCharsLong");  // a full slot has no terminator
    EXPECT_EQ(d.CategoryName(2), "Business");          // spaces trimmed
    EXPECT_EQ(d.CategoryName(3), "Abc");               // bytes after the terminator ignored
    EXPECT_EQ(d.CategoryName(4), "Caf\xC3\xA9");       // Windows-1252 E9
    EXPECT_EQ(d.CategoryName(15), "");
    EXPECT_EQ(d.CategoryID(15), 45);
    EXPECT_EQ(d.LastUniqueID(), 47);
    ASSERT_EQ(d.FieldCount(), 1);
    EXPECT_EQ(d.FieldName(1), "kept");
    // Category indexes run from 0 to 15, whereas field numbers start at 1.
    EXPECT_EQ(ErrorOf([&] { d.CategoryName(16); }), errSubscript);
    EXPECT_EQ(ErrorOf([&] { d.CategoryID(-1); }), errSubscript);
}

TEST(PDBAppforgeDefinition, DamagedBlocksAreRejectedKeepingTheFieldList) {
    PDBAppforgeDefinition source;
    source.AddFieldName("a", eByteField);
    source.AddFieldName("b", eStringField);
    const Bytes good = WithCategoriesAndTable(source.AppInfoBlock()->Bytes(), "T");
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        // The table name is stored before the field count and the entries are judged, so a count
        // of 0 still leaves "T". In the block cut to 305 bytes the name, at byte 312, is gone.
        const char* tableAfter;  // the table name stored before the failure, if any
    };
    // The undamaged block has 318 bytes, with "T" at 312, "a" at 314 and "b" at 316. The position
    // 318 - 276 = 42 is thus the first one outside, and 40 entries would reach to byte 540.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, ""},
        {"cut in the signature", [](Bytes& b) { b.resize(280); }, ""},
        {"cut before the field count", [](Bytes& b) { b.resize(293); }, ""},
        {"cut in the field table", [](Bytes& b) { b.resize(305); }, ""},
        {"other signature", [](Bytes& b) { b[283] = '3'; }, ""},
        {"no fields", [](Bytes& b) { Put16(b, 292, 0); }, "T"},
        {"more fields than entries", [](Bytes& b) { Put16(b, 292, 40); }, "T"},
        {"table name outside", [](Bytes& b) { Put16(b, 290, 5000); }, ""},
        {"field name outside", [](Bytes& b) { Put16(b, 306, b.size() - 276); }, "T"},
        {"position above 32767", [](Bytes& b) { Put16(b, 300, 0x8000); }, "T"},
        {"field count above 32767", [](Bytes& b) { Put16(b, 292, 0x8001); }, "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block = good;
        c.damage(block);
        PDBAppforgeDefinition d;
        // Name, type and number of fields all differ from those in the block, so a partly replaced
        // list cannot pass for the old one.
        d.AddFieldName("old", eDoubleField);
        EXPECT_FALSE(d.IsAppforgeData(StreamOf(block)));
        ASSERT_EQ(d.FieldCount(), 1);
        EXPECT_EQ(d.FieldName(1), "old");
        EXPECT_EQ(d.FieldType(1), eDoubleField);
        EXPECT_EQ(d.TableName(), c.tableAfter);
        // Only the emptied block is shorter than the category part; the other cases leave these
        // bytes whole, and slot 0 must be stored even though the block is rejected.
        if (block.size() >= 276) {
            EXPECT_EQ(d.CategoryName(0), "Unfiled");
        }
    }
    // The category names are stored one by one as far as the block reaches.
    PDBAppforgeDefinition d;
    Bytes cut = good;
    // Slot 1 ends at byte 33 and is whole. Slot 2 has only 6 of its 16 bytes left, and the partial
    // name is not stored.
    cut.resize(40);
    EXPECT_FALSE(d.IsAppforgeData(StreamOf(cut)));
    EXPECT_EQ(d.CategoryRenameFlags(), 0x8001);
    EXPECT_EQ(d.CategoryName(1), "SixteenCharsLong");
    EXPECT_EQ(d.CategoryName(2), "");
}

TEST(PDBAppforgeDefinition, FieldListMembersAndTheirIndexErrors) {
    PDBAppforgeDefinition d;
    EXPECT_EQ(d.FieldCount(), 0);
    // A table without fields cannot be written, in line with the reader, which rejects a field
    // count of 0.
    EXPECT_EQ(ErrorOf([&] { d.AppInfoBlock(); }), errSubscript);
    d.AddFieldName("a", eByteField);
    d.AddFieldName("b", eStringField);
    d.FieldName(2, "c");
    d.FieldType(1, eCurrencyField);
    EXPECT_EQ(d.FieldName(2), "c");
    EXPECT_EQ(d.FieldType(1), eCurrencyField);
    for (int16_t bad : {0, 3, -1}) {
        EXPECT_EQ(ErrorOf([&] { d.FieldName(bad); }), errSubscript) << bad;
        EXPECT_EQ(ErrorOf([&] { d.FieldType(bad, eByteField); }), errSubscript) << bad;
    }
    d.ClearFieldName();
    EXPECT_EQ(d.FieldCount(), 0);
}

TEST(PDBAppforgeDefinition, QuantitiesBeyondTheLayoutOverflow) {
    PDBAppforgeDefinition wideType;
    wideType.AddFieldName("t", static_cast<eFieldTypes>(70000));
    EXPECT_EQ(ErrorOf([&] { wideType.AppInfoBlock(); }), errOverflow);
    PDBAppforgeDefinition longName;
    // The length word would have to be 300 + 6 + 1 + 33001 - 277 = 33031. That fits 16 unsigned
    // bits but is above 32767, the highest value the reader accepts for counts and positions.
    longName.AddFieldName(std::string(33000, 'x'), eStringField);
    EXPECT_EQ(ErrorOf([&] { longName.AppInfoBlock(); }), errOverflow);
    // An unknown code within 16 bits is written and read back as it is.
    PDBAppforgeDefinition unknown;
    unknown.AddFieldName("u", static_cast<eFieldTypes>(300));
    PDBAppforgeDefinition back;
    ASSERT_TRUE(back.IsAppforgeData(*unknown.AppInfoBlock()));
    EXPECT_EQ(back.FieldType(1), 300);
}

// The count is at byte 16 and the 4-byte entries start at 18, each with the field number in its
// first two bytes: 3 at 18, then 1 at 22. Two zero bytes end the block.
Bytes SortOf31() {
    return {'S', 'O', 'R', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0,   0,   0,   2,   0, 3, 0, 0, 0, 1, 0, 0, 0, 0};
}

TEST(PDBAppforgeDefinition, SortBlockBothWays) {
    PDBAppforgeDefinition d;
    // With no sort fields the result is an empty block, not one with a count of 0, which the
    // reader refuses.
    EXPECT_TRUE(d.SortInfoBlock()->Bytes().empty());
    d.SortInfoBlock(StreamOf(SortOf31()));
    ASSERT_EQ(d.SortFieldCount(), 2);
    EXPECT_EQ(d.SortFieldIndex(1), 3);
    EXPECT_EQ(d.SortFieldIndex(2), 1);
    EXPECT_EQ(d.SortInfoBlock()->Bytes(), SortOf31());
    EXPECT_EQ(ErrorOf([&] { d.SortFieldIndex(0); }), errSubscript);
    EXPECT_EQ(ErrorOf([&] { d.SortFieldIndex(3); }), errSubscript);
}

TEST(PDBAppforgeDefinition, SortBlocksThatAreNotOrDoNotParse) {
    struct Case {
        const char* what;
        void (*change)(Bytes&);
        // 0 means that the bytes are not taken for a sort block and are passed over without an
        // error; once the mark matches, a bad count or number raises.
        int32_t error;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, 0},
        {"other mark", [](Bytes& b) { b[0] = 's'; }, 0},
        {"mark only", [](Bytes& b) { b.resize(4); }, errSubscript},
        {"no sort fields", [](Bytes& b) { b[17] = 0; }, errSubscript},
        {"count beyond the block", [](Bytes& b) { b[17] = 7; }, errSubscript},
        {"number above 32767", [](Bytes& b) { b[22] = 0x80; }, errOverflow},
        {"count above 32767", [](Bytes& b) { b[16] = 0x80; }, errOverflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDBAppforgeDefinition d;
        // An order is already in place, one sort on field 9. Ignored and failing blocks alike must
        // leave it whole, so the new entries may replace it only after the entire block has been
        // read.
        d.SortInfoBlock(StreamOf(
            {'S', 'O', 'R', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 0, 0, 0, 0}));
        Bytes block = SortOf31();
        c.change(block);
        EXPECT_EQ(ErrorOf([&] { d.SortInfoBlock(StreamOf(block)); }), c.error);
        ASSERT_EQ(d.SortFieldCount(), 1);
        EXPECT_EQ(d.SortFieldIndex(1), 9);
    }
}

}  // namespace
}  // namespace brisvel
