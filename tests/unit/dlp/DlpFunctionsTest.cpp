// The typed DLP calls no recorded session covers, their exact layouts and refused forms.
#include <gtest/gtest.h>

#include <functional>

#include "dlp/DlpFunctions.h"

namespace brisvel::dlp {
namespace {

// Each request's bytes as written, read back through CheckRequest and its own type.
TEST(DlpFunctions, RequestLayouts) {
    // Handle, set flags, modified date and name are filled in and the rest keeps its defaults, so
    // the expected bytes also pin what unset fields send: 0xFFFF for the version at offset 6,
    // zeros elsewhere. The modified date sits at offset 16, where 2024 is 0x07 0xE8, and the name
    // starts at offset 40.
    SetDBInfoRequest set;
    set.handle = 3;
    set.setFlags = kDbBackup;
    set.modified = {2024, 1, 2, 3, 4, 5};
    set.name = "Renamed";
    ReadResourceRequest byType;
    byType.byType = true;
    byType.handle = 2;
    byType.type = 0x636F6465;  // code
    byType.id = 1;
    // One of the two 0x80 bytes that open the expected argument is the start flags set here; the
    // other comes from a default of the struct.
    FindDBRequest find;
    find.by = FindDBRequest::kByTypeCreator;
    find.startFlags = 0x80;
    find.type = 0x44415441;
    find.creator = 0x6D656D6F;
    struct Case {
        const char* what;
        Request request;
        Bytes arg;  // the one argument's data
        // The id tells variants of one function apart: ReadResource is 0x20 by index and 0x21 by
        // type, FindDB 0x20 by name and 0x22 by type, and CloseDB for all databases is 0x21 with
        // no data.
        uint8_t id;
    } cases[] = {
        {"SetDBInfo",
         ToRequest(set),
         {3,    0,    0, 0, 0, 8, 0xFF, 0xFF, 0,   0,   0,   0,   0,   0,   0,   0,
          0x07, 0xE8, 1, 2, 3, 4, 5,    0,    0,   0,   0,   0,   0,   0,   0,   0,
          0,    0,    0, 0, 0, 0, 0,    0,    'R', 'e', 'n', 'a', 'm', 'e', 'd', 0},
         0x20},
        {"DeleteRecord category",
         ToRequest(DeleteRecordRequest{4, kDeleteCategory, 7}),
         {4, 0x40, 0, 0, 0, 7},
         0x20},
        {"ReadResource by type",
         ToRequest(byType),
         {2, 0, 'c', 'o', 'd', 'e', 0, 1, 0, 0, 0xFF, 0xFF},
         0x21},
        {"ReadResource by index",
         ToRequest(ReadResourceRequest{false, 2, 5, 0, 0, 0, 100}),
         {2, 0, 0, 5, 0, 0, 0, 100},
         0x20},
        {"WriteResource",
         ToRequest(WriteResourceRequest{1, 0x636F6465, 0, {9, 9}}),
         {1, 0, 'c', 'o', 'd', 'e', 0, 0, 0, 2, 9, 9},
         0x20},
        {"DeleteResource all",
         ToRequest(DeleteResourceRequest{1, 0x80, 0, 0}),
         {1, 0x80, 0, 0, 0, 0, 0, 0},
         0x20},
        {"ReadDBList", ToRequest(ReadDBListRequest{}), {0xA0, 0, 0, 0}, 0x20},
        {"ReadNextRecInCategory",
         ToRequest(kReadNextRecInCategory, CategoryRequest{1, 3}),
         {1, 3},
         0x20},
        {"WriteSortBlock",
         ToRequest(kWriteSortBlock, WriteBlockRequest{1, {5, 6}}),
         {1, 0, 0, 2, 5, 6},
         0x20},
        {"ResetRecordIndex", ToRequest(kResetRecordIndex, HandleArg{6}), {6}, 0x20},
        {"AddSyncLogEntry", ToRequest(LogEntryRequest{"OK"}), {'O', 'K', 0}, 0x20},
        {"FindDB by type",
         ToRequest(find),
         {0x80, 0x80, 'D', 'A', 'T', 'A', 'm', 'e', 'm', 'o'},
         0x22},
        {"FindDB by name",
         ToRequest(FindDBRequest{FindDBRequest::kByName, 0xC0, 0, 0, "A"}),
         {0xC0, 0, 'A', 0},
         0x20},
        {"CloseDB all", ToRequest(CloseDBRequest{0, true}), {}, 0x21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This has to stop the test on failure, because the next lines index args[0].
        ASSERT_EQ(c.request.args.size(), 1u);
        EXPECT_EQ(c.request.args[0].id, c.id);
        EXPECT_EQ(c.request.args[0].data, c.arg);
        // The request goes through the wire form first, so the layout check sees what a receiver
        // would rebuild from the bytes and not the object the typed call made.
        const Request back = DecodeRequest(Encode(c.request));
        EXPECT_NO_THROW(CheckRequest(back));
    }
    SetDBInfoRequest setBack;
    FromRequest(ToRequest(set), setBack);
    EXPECT_EQ(setBack.modified, set.modified);
    EXPECT_EQ(setBack.name, "Renamed");
    // The version was not set above, so this is the struct's default after a trip through the
    // bytes.
    EXPECT_EQ(setBack.version, 0xFFFF);
    ReadResourceRequest typeBack;
    FromRequest(ToRequest(byType), typeBack);
    // No byte of the argument says which variant it is. It has to be told from the argument
    // itself: 0x21 with 12 bytes by type, as against 0x20 with 8 bytes by index.
    EXPECT_TRUE(typeBack.byType);
    EXPECT_EQ(typeBack.type, byType.type);
    FindDBRequest findBack;
    FromRequest(ToRequest(find), findBack);
    EXPECT_EQ(findBack.by, FindDBRequest::kByTypeCreator);
    EXPECT_EQ(findBack.creator, find.creator);
}

TEST(DlpFunctions, DatabaseListEntriesStepByTheirSize) {
    DbList list;
    list.lastIndex = 7;
    list.flags = 0x80;
    DbInfo memo;
    memo.attributes = kDbBackup;
    memo.type = 0x44415441;
    memo.name = "MemoDB";  // 7 bytes with its 0: the entry is padded to 52
    memo.created = {2020, 5, 6, 7, 8, 9};
    // 31 characters and the ending 0 make 32 bytes, the longest name accepted. With 44 bytes of
    // fields the entry takes 76, already even, so this one needs no padding.
    DbInfo longest = memo;
    longest.name = std::string(31, 'x');
    longest.index = 7;
    list.entries = {memo, longest};
    const Response response = ToResponse(kReadDBList, list);
    // Four bytes come before the entries: the last index in two, the flags and the count. Byte 4
    // is thus the first entry's own size: 44 bytes of fields, 7 of name and 1 of padding make 52.
    EXPECT_EQ(response.args[0].data[4], 52);
    DbList back;
    FromResponse(DecodeResponse(Encode(response)), back);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].name, "MemoDB");
    EXPECT_EQ(back.entries[0].created, memo.created);
    // The second entry is found by adding the first one's size. A step of 51, without the padding,
    // would start reading one byte early and spoil the name and index checked here.
    EXPECT_EQ(back.entries[1].name, longest.name);
    EXPECT_EQ(back.entries[1].index, 7);
    EXPECT_EQ(back.flags, 0x80);
    DbList tooLong;
    tooLong.entries = {memo};
    tooLong.entries[0].name = std::string(32, 'x');
    // One character more than the limit is refused when the list is written; the name is not cut
    // to fit.
    EXPECT_THROW(ToResponse(kReadDBList, tooLong), Error);
}

TEST(DlpFunctions, AnswersRoundTrip) {
    Resource resource{0x74414942, 1000, 2, 3, {1, 2, 3}};
    Resource resourceBack;
    FromResponse(DecodeResponse(Encode(ToResponse(kReadResource, resource))), resourceBack);
    EXPECT_EQ(resourceBack.type, resource.type);
    EXPECT_EQ(resourceBack.id, 1000);
    EXPECT_EQ(resourceBack.data, resource.data);

    NetSyncInfo net;
    net.lanSync = true;
    net.pcName = "desk";
    net.pcMask = "255.255.255.0";
    NetSyncInfo netBack;
    FromResponse(ToResponse(kReadNetSyncInfo, net), netBack);
    EXPECT_EQ(netBack.pcName, "desk");
    // A text left empty must come back empty, without the name or the mask moving into its place.
    EXPECT_EQ(netBack.pcAddress, "");
    EXPECT_EQ(netBack.pcMask, "255.255.255.0");

    RecordIdList ids{{1, 0x004A7002, 0xFFFFFFFF}};
    RecordIdList idsBack;
    FromResponse(ToResponse(kReadRecordIDList, ids), idsBack);
    EXPECT_EQ(idsBack.ids, ids.ids);

    FindDBAnswer found;
    found.localId = 9;
    found.info.name = "X";
    FindDBAnswer foundBack;
    // The last argument of ToResponse is the options of the request being answered. With 0 the
    // name set in found.info is not written, so it reads back empty, while the local id is still
    // sent.
    FromResponse(ToResponse(kFindDB, found, 0), foundBack);  // asked for nothing more
    EXPECT_EQ(foundBack.localId, 9u);
    EXPECT_EQ(foundBack.info.name, "");
    EXPECT_FALSE(foundBack.hasSizes);
}

// Messages of the right function whose arguments do not fit its layout.
TEST(DlpFunctions, RefusesArgumentsThatDoNotFit) {
    using Check = std::function<void()>;
    // The two arguments are alternatives, and a request carries exactly one of them.
    const Request twoReads{kReadRecord, {{0x20, Bytes(10)}, {0x21, Bytes(8)}}};
    const Request unexpected{kOpenDB, {{0x20, {0, 0x80, 'A', 0}}, {0x21, {}}}};
    const Request missing{kOpenDB, {}};
    const Request noNul{kOpenDB, {{0x20, {0, 0x80, 'A'}}}};
    // The length field says 3 and two bytes follow it.
    const Request blockSize{kWriteAppBlock, {{0x20, {1, 0, 0, 3, 1, 2}}}};
    // The record id takes four bytes from offset 2, so the reader needs 6 bytes and finds 5.
    const Request shortId{kReadRecord, {{0x20, {1, 0, 0, 0, 0}}}};
    const Request twice{kFindDB, {{0x21, {0x80, 1}}, {0x21, {0x80, 1}}}};
    // The count says 2 ids, which would take 8 bytes, and one id of 4 bytes follows.
    const Response badCount{kReadRecordIDList, kErrNone, {{0x20, {0, 2, 0, 0, 0, 1}}}};
    const Response badBlock{kReadAppBlock, kErrNone, {{0x20, {0, 5, 1, 2}}}};
    // The list announces one entry whose size byte is 3. The smallest entry is 45 bytes: 44 of
    // fields and the 0 of an empty name.
    const Response tinyEntry{kReadDBList, kErrNone, {{0x20, {0, 0, 0, 1, 3, 0, 0}}}};
    const Response failed = ErrorResponse(kReadRecord, kErrNotFound);
    struct Case {
        const char* what;
        // The call is kept as a function so that it runs, and throws, inside the try block of the
        // loop below.
        Check check;
        const char* says;
    } cases[] = {
        {"two variants", [&] { CheckRequest(twoReads); }, "one argument expected"},
        {"unexpected argument", [&] { CheckRequest(unexpected); }, "argument 0x21 not expected"},
        {"missing argument", [&] { CheckRequest(missing); }, "argument 0x20 missing"},
        {"name without 0", [&] { CheckRequest(noNul); }, "without its ending 0"},
        {"block length", [&] { CheckRequest(blockSize); }, "3 bytes declared, 2 sent"},
        {"short argument", [&] { CheckRequest(shortId); }, "holds 5 bytes, 6 needed"},
        {"argument twice", [&] { CheckRequest(twice); }, "one argument expected"},
        {"id count",
         [&] {
             // CheckResponse also takes the request. The one given here has no arguments, and the
             // complaint expected is still about the answer.
             CheckResponse(Request{kReadRecordIDList, {}}, badCount);
         },
         "2 ids declared"},
        {"block size",
         [&] {
             CheckResponse(Request{kReadAppBlock, {}}, badBlock);
         },
         "5 bytes declared"},
        {"tiny entry",
         [&] {
             CheckResponse(Request{kReadDBList, {}}, tinyEntry);
         },
         "at least 45"},
        {"error read as values",
         [&] {
             Record r;
             // An answer that carries an error has no values, so reading it as a record raises the
             // error's name and does not hand back an empty record.
             FromResponse(failed, r);
         },
         "not found"},
        {"wrong function",
         [&] {
             OpenDBRequest o;
             // The target type decides which functions it may be read from, and a ReadRecord
             // request is not among those of OpenDBRequest.
             FromRequest(twoReads, o);
         },
         "read as one of OpenDB"},
        {"unknown function",
         [&] {
             CheckRequest(Request{0x5E, {}});
         },
         "no layout known"},
        {"no-arg call with one",
         [&] {
             // The argument is empty, yet its mere presence is refused for a function that takes
             // none.
             CheckRequest(Request{kOpenConduit, {{0x20, {}}}});
         },
         "not expected"},
    };
    for (const Case& c : cases) {
        try {
            c.check();
            // Reached when nothing was thrown. ADD_FAILURE records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Error& e) {
            // Every case gives this one number, even the answer whose own error was kErrNotFound;
            // the text is what tells the cases apart.
            EXPECT_EQ(e.Number(), kErrMalformed) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace brisvel::dlp
