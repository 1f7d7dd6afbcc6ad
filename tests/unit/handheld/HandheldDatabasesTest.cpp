// Databases on the simulated handheld: the answers to opening, creating, closing and deleting
// them (and the error of each refusal), the list in pages, finding one, changing its
// information, its blocks, and resource databases as an installed PRC file uses them.
#include <filesystem>

#include "HandheldFixture.h"
#include "handheld/HandheldDatabase.h"

namespace brisvel::handheld::test {
namespace {

namespace fs = std::filesystem;

dlp::Request OpenRequest(const std::string& name, uint8_t mode = dlp::kOpenRead) {
    dlp::OpenDBRequest r;
    r.name = name;
    r.mode = mode;
    return dlp::ToRequest(r);
}

// Type and creator are the same in each request, so only the name and the flags can decide the
// answer.
dlp::Request CreateRequest(const std::string& name, uint16_t flags = 0) {
    dlp::CreateDBRequest r;
    r.name = name;
    r.flags = flags;
    r.type = 0x44415441;
    r.creator = 0x74657374;
    return dlp::ToRequest(r);
}

using DatabasesTest = HandheldTest;

TEST_F(DatabasesTest, RefusalsAnswerTheirErrorCodes) {
    // One database stays open for the whole table and the other is closed, so that both states can
    // be asked for by name.
    const uint8_t open = Create("Open");
    Close(Create("Closed"));
    // The requests run in order against the same two databases, so a refusal must leave their
    // state as it was. The name of 32 characters is one too long, because a database name has 32
    // bytes with its closing zero.
    struct Case {
        const char* what;
        dlp::Request request;
        uint16_t error;
    } cases[] = {
        {"open a missing database", OpenRequest("Missing"), dlp::kErrNotFound},
        {"open one already open", OpenRequest("Open"), dlp::kErrDatabaseOpen},
        {"open on card 1", dlp::ToRequest(dlp::OpenDBRequest{1, dlp::kOpenRead, "Closed"}),
         dlp::kErrNotFound},
        {"create one that exists", CreateRequest("Closed"), dlp::kErrAlreadyExists},
        {"create one that is open", CreateRequest("Open"), dlp::kErrAlreadyExists},
        {"create with no name", CreateRequest(""), dlp::kErrParameter},
        {"create with 32 characters", CreateRequest(std::string(32, 'n')), dlp::kErrParameter},
        {"delete a missing database", dlp::ToRequest(dlp::DeleteDBRequest{0, "Missing"}),
         dlp::kErrNotFound},
        {"delete an open database", dlp::ToRequest(dlp::DeleteDBRequest{0, "Open"}),
         dlp::kErrDatabaseOpen},
        {"close a handle not open", dlp::ToRequest(dlp::CloseDBRequest{99, false}),
         dlp::kErrParameter},
        {"read the sort block it lacks",
         dlp::ToRequest(dlp::kReadSortBlock, dlp::ReadBlockRequest{open, 0, 0xFFFF}),
         dlp::kErrNotFound},
        {"a record call on a handle not open", OnHandle(dlp::kReadNextModifiedRec, 77),
         dlp::kErrParameter},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(c.request), c.error) << c.what;
}

TEST_F(DatabasesTest, TooManyOpenAndHandlesHandedOutInTurn) {
    std::vector<uint8_t> handles;
    // Fills every place. Handles start at 1, so the last one equals the limit.
    for (size_t k = 0; k < SimulatedHandheld::kMaxOpenDatabases; ++k)
        handles.push_back(Create("DB" + std::to_string(k)));
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), SimulatedHandheld::kMaxOpenDatabases);
    EXPECT_EQ(Error(CreateRequest("OneMore")), dlp::kErrTooManyOpen);
    // With all places taken, a database that is already open still answers so, which means this is
    // checked before the number of open ones.
    EXPECT_EQ(Error(OpenRequest("DB0")), dlp::kErrDatabaseOpen);
    Close(handles[0]);
    // Handle 1 is free again but is not given out. A caller that still holds the old handle
    // therefore does not reach another database by mistake.
    EXPECT_EQ(Open("DB0"), SimulatedHandheld::kMaxOpenDatabases + 1) << "handles go on in turn";
    // The flag closes all of them, whatever the handle says. The files found afterwards show that
    // each database was also saved.
    Ok0(dlp::ToRequest(dlp::CloseDBRequest{0, true}));
    for (size_t k = 0; k < SimulatedHandheld::kMaxOpenDatabases; ++k)
        EXPECT_TRUE(fs::exists(PathOf("DB" + std::to_string(k) + ".pdb"))) << k;
}

TEST_F(DatabasesTest, ListComesInPagesWithMoreUntilTheLast) {
    // Three more than a page holds, so the list needs a second page that is not full.
    const size_t count = SimulatedHandheld::kListPage + 3;
    for (size_t k = 0; k < count; ++k) Close(Create("DB" + std::string(1, char('A' + k))));
    // Just one database is open during the listing, so the open bit 0x8000 must show on this entry
    // and on no other.
    const uint8_t open = Open("DBA");
    std::vector<std::string> names;
    dlp::ReadDBListRequest r;
    // The limit on the passes keeps the test from running forever if the flag for more entries
    // never went off.
    for (int guard = 0; guard < 5; ++guard) {
        const auto page = Ok<dlp::DbList>(dlp::ToRequest(r));
        for (const dlp::DbInfo& info : page.entries) {
            EXPECT_EQ(info.index, names.size());
            EXPECT_EQ(bool(info.attributes & 0x8000), info.name == "DBA") << "open flag";
            names.push_back(info.name);
        }
        EXPECT_EQ(page.lastIndex, names.size() - 1);
        // Bit 0x80 says that more entries follow. The next request starts one behind the last
        // index of this page, so that no entry comes twice or is left out.
        if (!(page.flags & 0x80)) break;
        r.start = static_cast<uint16_t>(page.lastIndex + 1);
    }
    ASSERT_EQ(names.size(), count);
    EXPECT_EQ(names.front(), "DBA");
    EXPECT_EQ(names.back(), "DB" + std::string(1, char('A' + count - 1)));
    // A start behind the last entry is answered with an error, not with an empty page.
    r.start = static_cast<uint16_t>(count);
    EXPECT_EQ(Error(dlp::ToRequest(r)), dlp::kErrNotFound);
    // Only the RAM flag is given, with card 0 and start 2, so the answer is the third name, DBC.
    r = {dlp::kListRam, 0, 2};
    const auto single = Ok<dlp::DbList>(dlp::ToRequest(r));
    ASSERT_EQ(single.entries.size(), 1u) << "without the multiple flag, one entry";
    EXPECT_EQ(single.entries[0].name, "DBC");
    r = {dlp::kListRom | dlp::kListMultiple, 0, 0};
    EXPECT_EQ(Error(dlp::ToRequest(r)), dlp::kErrNotFound) << "nothing in ROM";
    Close(open);
}

TEST_F(DatabasesTest, FindByNameHandleAndTypeCreatorWithSizes) {
    const uint8_t h = Create("MemoDB", 0, 0x44415441, 0x6D656D6F);
    Write(h, 0, "12345678");
    Ok0(dlp::ToRequest(dlp::kWriteAppBlock, dlp::WriteBlockRequest{h, dlp::Bytes(0x118)}));
    Close(Create("Other", 0, 0x44415441, 0x6F746872));

    // This one request is changed step by step and keeps its options, so the sizes are asked for
    // again in the search by name.
    dlp::FindDBRequest r;
    r.by = dlp::FindDBRequest::kByHandle;
    r.options = dlp::kFindAttributes | dlp::kFindSizes;
    // The database is still open and not yet saved, so these sizes must already count the record
    // and the block just written.
    r.handle = h;
    auto a = Ok<dlp::FindDBAnswer>(dlp::ToRequest(r));
    EXPECT_EQ(a.info.name, "MemoDB");
    EXPECT_EQ(a.info.creator, 0x6D656D6Fu);
    // The open bit comes on top of the backup flag, which a new database has although no flags
    // were passed. Once it is closed, the backup flag alone is left.
    EXPECT_EQ(a.info.attributes, 0x8000 | dlp::kDbBackup);
    EXPECT_EQ(a.recordCount, 1u);
    EXPECT_EQ(a.dataBytes, 8u);
    EXPECT_EQ(a.appBlockSize, 0x118u);
    Close(h);

    r.by = dlp::FindDBRequest::kByName;
    r.name = "MemoDB";
    a = Ok<dlp::FindDBAnswer>(dlp::ToRequest(r));
    EXPECT_EQ(a.recordCount, 1u) << "a closed database's sizes come from its file";
    EXPECT_EQ(a.info.attributes, dlp::kDbBackup);
    r.name = "Nothing";
    EXPECT_EQ(Error(dlp::ToRequest(r)), dlp::kErrNotFound);

    r.by = dlp::FindDBRequest::kByTypeCreator;
    // 0x80 begins a new search. A creator of 0 matches any creator, which is why both databases
    // are found although theirs differ.
    r.startFlags = 0x80;
    r.type = 0x44415441;
    r.creator = 0;
    EXPECT_EQ(Ok<dlp::FindDBAnswer>(dlp::ToRequest(r)).info.name, "MemoDB");
    // Without the flag the search goes on behind the last match. The handheld remembers the place
    // between requests, so their order matters.
    r.startFlags = 0;
    EXPECT_EQ(Ok<dlp::FindDBAnswer>(dlp::ToRequest(r)).info.name, "Other");
    EXPECT_EQ(Error(dlp::ToRequest(r)), dlp::kErrNotFound) << "the search has ended";
}

TEST_F(DatabasesTest, SetDBInfoRenamesTheFileWhenClosedAndKeepsWhatItIsNotGiven) {
    const uint8_t h = Create("Before");
    Write(h, 0, "kept");
    Close(h);
    // Closed and opened again first, so that a file under the old name exists when the name is
    // changed.
    const uint8_t again = Open("Before");
    dlp::SetDBInfoRequest r;
    r.handle = again;
    r.setFlags = dlp::kDbReadOnly | 0x0001;  // the resource flag is not the desktop's to set
    r.clearFlags = dlp::kDbBackup;
    r.version = 7;
    // A slash cannot stand in a file name, so it is written as %2F there. The database itself
    // keeps the slash and is opened with it.
    r.name = "After/Now";
    Ok0(dlp::ToRequest(r));
    Close(again);
    EXPECT_FALSE(fs::exists(PathOf("Before.pdb")));
    EXPECT_TRUE(fs::exists(PathOf("After%2FNow.pdb")));
    const uint8_t renamed = Open("After/Now");
    EXPECT_EQ(Ok<dlp::Record>(ReadByIndex(renamed, 0)).data, Text("kept"));
    dlp::FindDBRequest find{};
    find.by = dlp::FindDBRequest::kByHandle;
    find.handle = renamed;
    const auto info = Ok<dlp::FindDBAnswer>(dlp::ToRequest(find)).info;
    // Read-only was added and backup cleared. The resource bit 0x0001 that was sent along is
    // missing, so it was ignored without an error.
    EXPECT_EQ(info.attributes, 0x8000 | dlp::kDbReadOnly);
    EXPECT_EQ(info.version, 7);
    Close(Create("Taken"));
    // Cleared so that the flags and the version of the first request are not sent again. The name
    // asked for belongs to a closed database, so closed ones count as taken too.
    r = {};
    r.handle = renamed;
    r.name = "Taken";
    EXPECT_EQ(Error(dlp::ToRequest(r)), dlp::kErrAlreadyExists);
}

TEST_F(DatabasesTest, BlocksAreWrittenReadInPartsAndRemovedByAnEmptyOne) {
    const uint8_t h = Create("Blocks");
    Ok0(dlp::ToRequest(dlp::kWriteAppBlock, dlp::WriteBlockRequest{h, Text("categories")}));
    Ok0(dlp::ToRequest(dlp::kWriteSortBlock, dlp::WriteBlockRequest{h, Text("order")}));
    // Closing and opening again makes the reads below come from the saved file.
    Close(h);
    const uint8_t again = Open("Blocks", dlp::kOpenRead | dlp::kOpenWrite);
    auto read = [&](uint8_t function, uint16_t offset, uint16_t length) {
        return Ok<dlp::Block>(
                   dlp::ToRequest(function, dlp::ReadBlockRequest{again, offset, length}))
            .data;
    };
    // A length of 0xFFFF asks for everything up to the end, however short the block is.
    EXPECT_EQ(read(dlp::kReadAppBlock, 0, 0xFFFF), Text("categories"));
    // Offset 3 in "categories" is the first 'e', and four letters from there give "egor".
    EXPECT_EQ(read(dlp::kReadAppBlock, 3, 4), Text("egor"));
    EXPECT_EQ(read(dlp::kReadSortBlock, 0, 0xFFFF), Text("order"));
    // The block has 10 bytes, so offset 11 lies behind its end and is a wrong parameter, not an
    // empty answer.
    EXPECT_EQ(Error(dlp::ToRequest(dlp::kReadAppBlock, dlp::ReadBlockRequest{again, 11, 1})),
              dlp::kErrParameter);
    // Writing nothing removes the block, so reading it then gives the same error as for a database
    // that never had one.
    Ok0(dlp::ToRequest(dlp::kWriteSortBlock, dlp::WriteBlockRequest{again, {}}));
    EXPECT_EQ(Error(dlp::ToRequest(dlp::kReadSortBlock, dlp::ReadBlockRequest{again, 0, 0xFFFF})),
              dlp::kErrNotFound);
}

TEST_F(DatabasesTest, ResourceDatabaseIsWrittenAsAPrcAndReadBack) {
    const uint8_t h = Create("Tool", dlp::kDbResource, 0x6170706C, 0x746F6F6C);
    Ok0(dlp::ToRequest(dlp::WriteResourceRequest{h, 0x636F6465, 1, Text("code one")}));
    Ok0(dlp::ToRequest(dlp::WriteResourceRequest{h, 0x74424D50, 1000, Text("bitmap")}));
    // The same type and id as the first resource, so this replaces its data in place. Two
    // resources remain, and this one is still at index 0.
    Ok0(dlp::ToRequest(dlp::WriteResourceRequest{h, 0x636F6465, 1, Text("code 1")}));
    EXPECT_EQ(Error(ReadByIndex(h, 0)), dlp::kErrIllegalRequest) << "no records in a PRC";
    Close(h);
    ASSERT_TRUE(fs::exists(PathOf("Tool.prc")));
    // Loads the file directly, without going through the handheld, to check what really was
    // written.
    HandheldDatabase file;
    std::string error;
    ASSERT_TRUE(LoadHandheldDatabase(PathOf("Tool.prc"), file, error)) << error;
    EXPECT_TRUE(file.IsResource());
    ASSERT_EQ(file.resources.size(), 2u);
    EXPECT_EQ(file.resources[0].data, Text("code 1"));

    const uint8_t again = Open("Tool");
    dlp::ReadResourceRequest r;
    r.handle = again;
    r.index = 1;
    auto a = Ok<dlp::Resource>(dlp::ToRequest(r));
    EXPECT_EQ(a.type, 0x74424D50u);
    EXPECT_EQ(a.id, 1000);
    EXPECT_EQ(a.data, Text("bitmap"));
    // From here the type and id decide. The index is still 1, where the bitmap is, and yet the
    // code resource must be returned.
    r.byType = true;
    r.type = 0x636F6465;
    r.id = 1;
    EXPECT_EQ(Ok<dlp::Resource>(dlp::ToRequest(r)).data, Text("code 1"));
    r.id = 2;
    EXPECT_EQ(Error(dlp::ToRequest(r)), dlp::kErrNotFound);
    Close(again);
    const uint8_t rw = Open("Tool", dlp::kOpenRead | dlp::kOpenWrite);
    Ok0(dlp::ToRequest(dlp::DeleteResourceRequest{rw, 0, 0x636F6465, 1}));
    EXPECT_EQ(Error(dlp::ToRequest(dlp::DeleteResourceRequest{rw, 0, 0x636F6465, 1})),
              dlp::kErrNotFound);
    EXPECT_EQ(Ok<dlp::OpenDBInfo>(OnHandle(dlp::kReadOpenDBInfo, rw)).recordCount, 1);
    // 0x80 deletes all resources, so the type and id are left at 0. The record count of an open
    // resource database counts its resources.
    Ok0(dlp::ToRequest(dlp::DeleteResourceRequest{rw, 0x80, 0, 0}));
    EXPECT_EQ(Ok<dlp::OpenDBInfo>(OnHandle(dlp::kReadOpenDBInfo, rw)).recordCount, 0);
}

TEST_F(DatabasesTest, DeleteRemovesTheFile) {
    Close(Create("Doomed"));
    ASSERT_TRUE(fs::exists(PathOf("Doomed.pdb")));
    // Works only because the database was closed first; an open one is refused. The name is then
    // unknown as well, as the failed opening shows.
    Ok0(dlp::ToRequest(dlp::DeleteDBRequest{0, "Doomed"}));
    EXPECT_FALSE(fs::exists(PathOf("Doomed.pdb")));
    EXPECT_EQ(Error(OpenRequest("Doomed")), dlp::kErrNotFound);
}

}  // namespace
}  // namespace brisvel::handheld::test
