// The conduit list over a Brisvel.ini written by hand: sections, lookups, icons and keys.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "platform/com/CreateObject.h"
#include "registry/cConduitList.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

// A built-in conduit whose answers the test chooses; kAppPath raises to show a failing query.
class AnsweringConduit : public ISyncNotify {
  public:
    // The map decides which queries succeed: a type without an entry raises, while an entry with
    // empty text is a valid, empty answer.
    explicit AnsweringConduit(std::map<eConduitType, std::string> answers)
        : answers_(std::move(answers)) {}
    void BeginSynchronize(const std::shared_ptr<oSyncInfo>&) override {}
    std::string GetConduitInfo(eConduitType infoType) override {
        // The count comes first because operator[] on a missing key would insert an empty answer
        // instead of failing.
        if (answers_.count(infoType) == 0) Raise(errInvalidCall, "AnsweringConduit");
        return answers_[infoType];
    }
    void ConfigureConduit() override {}
    void SynchronizeClose() override {}

  private:
    std::map<eConduitType, std::string> answers_;
};

// An Object that does not implement ISyncNotify: making it succeeds, but it cannot serve as a
// conduit.
class NotAConduit : public Object {};

// A conduit that counts how often it is made and throws what no std::exception catches.
class ThrowingConduit : public AnsweringConduit {
  public:
    // Shared by all instances and kept between tests, so SetUp sets it back to 0.
    static inline int made = 0;
    ThrowingConduit() : AnsweringConduit({{ctApplicationName, "Thrower"}}) { ++made; }
    std::string GetConduitInfo(eConduitType infoType) override {
        // An int is no std::exception, so only a catch-all handler stops it. Other types without
        // an answer raise an Error in the base class.
        if (infoType == ctAuthor) throw 42;
        return AnsweringConduit::GetConduitInfo(infoType);
    }
};

// The lambda holds its own copy of the answers, so it stays valid after this call and gives each
// conduit made under the name the same map.
void RegisterAnswering(const std::string& name, std::map<eConduitType, std::string> answers) {
    platform::RegisterBuiltInClass(
        name, [answers] { return std::make_shared<AnsweringConduit>(answers); });
}

class ConduitListTest : public testing::Test {
  protected:
    void SetUp() override {
        RegisterAnswering("Test.Full", {{ctAuthor, "Ann"},
                                        {ctApplicationName, "Full App"},
                                        {ctCreatorID, "ABCD"},
                                        {ctAppPath, ""},
                                        {ctVersion, "2.1"},
                                        {ctIcon, "app.ico"}});
        RegisterAnswering("Test.AbsIcon", {{ctApplicationName, "Abs"},
                                           {ctCreatorID, "abs1"},
                                           {ctAppPath, "/data/abs"},
                                           {ctIcon, "/icons/a.png"}});
        RegisterAnswering("Test.ResIcon", {{ctIcon, "RES:/opt/tool/conduit.so"}});
        platform::RegisterBuiltInClass("Test.Plain",
                                       [] { return std::make_shared<NotAConduit>(); });
        platform::RegisterBuiltInClass("Test.Throwing",
                                       [] { return std::make_shared<ThrowingConduit>(); });
        // The return type is spelled out because a lambda that only throws would be deduced to
        // return void.
        platform::RegisterBuiltInClass("Test.ThrowsAtCreation",
                                       []() -> std::shared_ptr<Object> { throw 7; });
        ThrowingConduit::made = 0;
    }
    void TearDown() override {
        // The registrations outlive the fixture object, so each name SetUp registered is given a
        // null maker here; a class added there needs its name in this list too.
        for (const char* name : {"Test.Full", "Test.AbsIcon", "Test.ResIcon", "Test.Plain",
                                 "Test.Throwing", "Test.ThrowsAtCreation"})
            platform::RegisterBuiltInClass(name, nullptr);
    }
    void WriteIni(const std::string& text) { test::TempDir::WriteFile(dir_ / "Brisvel.ini", text); }

    test::TempDir dir_;
    // Must follow dir_, whose path its initialiser reads; being declared later, it is also
    // destroyed before the folder.
    test::ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
};

TEST_F(ConduitListTest, MissingOrEmptyFileGivesEmptyList) {
    cConduitList missing;
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_EQ(missing.FindAppId("x"), 0);
    EXPECT_EQ(missing.FileName(), dir_ / "Brisvel.ini");
    WriteIni("");
    EXPECT_EQ(cConduitList().Count(), 0);
}

TEST_F(ConduitListTest, SectionsBecomeConduitsInFileOrder) {
    // Eight sections count: A, B, the one with the empty name, NoClass, Gone, Plain, R and the
    // second A. General and brisvel are left out in any case, and neither the indented header nor
    // the unclosed one starts a section. The last line has no line end and is still read.
    WriteIni(
        "[A]\r\nClassID=Test.Full\r\n[General]\r\nx=1\r\n[B]\r\nClassID=Test.AbsIcon\r\n"
        "[brisvel]\r\nPalmInputBufferSize=4096\r\n[GENERAL]\r\n[]\r\n[NoClass]\r\nPCPath=/p\r\n"
        "[Gone]\r\nClassID=No.Such.Class\r\n[Plain]\r\nClassID=Test.Plain\r\n"
        "  [Indented]\r\n[Unclosed\r\n[R]\r\nClassID=Test.ResIcon\r\n[A]\r\nClassID=Test.ResIcon");
    cConduitList list;
    ASSERT_EQ(list.Count(), 8);
    // Index 0 is a valid but empty entry, so the conduits start at 1. The second empty id, at
    // index 3, comes from the section with the empty name.
    const char* ids[] = {"", "A", "B", "", "NoClass", "Gone", "Plain", "R", "A"};
    for (int16_t i = 0; i <= 8; ++i) EXPECT_EQ(list.AppId(i), ids[i]) << i;

    EXPECT_EQ(list.Author(1), "Ann");
    EXPECT_EQ(list.ApplicationName(1), "Full App");
    EXPECT_EQ(list.ClassId(1), "Test.Full");
    EXPECT_EQ(list.Version(1), "2.1");
    EXPECT_EQ(list.Icon(1), dir_ / "A/app.ico");  // a bare name lies in the conduit's folder
    EXPECT_EQ(list.Icon(2), "/icons/a.png");
    EXPECT_EQ(list.Author(2), "");  // its query failed; the others still ran
    EXPECT_EQ(list.Icon(7), "RES:/opt/tool/conduit.so");
    EXPECT_EQ(list.ClassId(8), "Test.Full");  // a section written twice: its first keys count

    EXPECT_EQ(list.ClassId(4), "");
    EXPECT_EQ(list.ApplicationName(4), "");
    // Gone names a class that cannot be found, Plain one that is no conduit; both stay in the list
    // with their class id. NoClass has no class at all and so gets an empty name instead.
    for (int16_t i : {5, 6}) {
        EXPECT_EQ(list.ApplicationName(i), "No Longer Compatible") << i;
        EXPECT_NE(list.ClassId(i), "");
    }

    EXPECT_EQ(list.FindAppId("a"), 1);  // the first of two sections of one name
    EXPECT_EQ(list.FindAppId("nOcLaSs"), 4);
    // 0 means not found, which cannot be mistaken for a conduit because they start at 1.
    EXPECT_EQ(list.FindAppId("general"), 0);
    EXPECT_EQ(list.FindAppIdFromCreatorId("abcd"), 1);
    EXPECT_EQ(list.FindAppIdFromCreatorId("ABS1"), 2);
    EXPECT_EQ(list.GetSettings("PalmInputBufferSize", "0"), "4096");
    // With eight conduits the indexes 0 to 8 are valid, so 9 and -1 are the nearest ones outside.
    EXPECT_THROW(list.AppId(9), Error);
    EXPECT_THROW(list.AppId(-1), Error);
}

TEST_F(ConduitListTest, KeysAreReadOnEveryRequest) {
    WriteIni(
        "[A]\r\nClassID=Test.Full\r\nPCPath=/pc/a\r\nShowLog=1\r\n"
        "[B]\r\nClassID=Test.AbsIcon\r\nPCPath=/pc/b\r\nShowLog=yes\r\n");
    cConduitList list;
    // Test.Full answers ctAppPath with empty text, so the PCPath key is used.
    EXPECT_EQ(list.PCPath(1), "/pc/a");
    EXPECT_EQ(list.PCPath(2), "/data/abs");  // the conduit's own folder wins over the key
    EXPECT_TRUE(list.ShowLogMsg(1));
    // The value "yes" does not switch the log on; "1" does.
    EXPECT_FALSE(list.ShowLogMsg(2));
    EXPECT_EQ(list.PalmInstall(1), "");

    // Section B is gone from the new text, yet the count below stays 2: keys are looked up in the
    // file at each request, sections only when the list is made.
    WriteIni(
        "[A]\r\nClassID=Test.Full\r\nPCPath=/pc/new\r\nShowLog=0\r\nPalmInstall=a.prc\r\n"
        "PPCInstall=a.cab\r\nCePath=\\Program Files\\A\r\n");
    EXPECT_EQ(list.PCPath(1), "/pc/new");
    EXPECT_FALSE(list.ShowLogMsg(1));
    EXPECT_EQ(list.PalmInstall(1), "a.prc");
    EXPECT_EQ(list.PPCInstall(1), "a.cab");
    EXPECT_EQ(list.CePath(1), "\\Program Files\\A");
    EXPECT_EQ(list.Count(), 2);  // the list itself is not read again

    list.SaveSettings("PalmInputBufferSize", "8192");
    // A new list reads the file afresh, which shows that the value was written to disk and not
    // just kept in memory.
    EXPECT_EQ(cConduitList().GetSettings("palminputbuffersize", "0"), "8192");
    EXPECT_EQ(list.GetSettings("Missing", "dflt"), "dflt");
}

TEST_F(ConduitListTest, ModuleRegisteredWithTheToolIsAsked) {
    // The tool is a separate process, so it is handed the test's BRISVEL_HOME explicitly; the
    // registration then lands where the list below looks for it.
    const auto regsvr = test::RunProgram({BRISVEL_REGSVR, BRISVEL_TEST_CONDUIT_MODULE},
                                         {"BRISVEL_HOME=" + dir_.Path()});
    ASSERT_EQ(regsvr.exitStatus, 0) << regsvr.Describe() << "\n" << regsvr.err;
    WriteIni("[Mod]\nClassID=BrisvelTest.Conduit\n");
    cConduitList list;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Author(1), "Brisvel tests");
    EXPECT_EQ(list.CreatorId(1), "BTST");
    EXPECT_EQ(list.Version(1), "1.0");
    // An empty icon answer stays empty and is not joined to the conduit's folder as a bare file
    // name would be.
    EXPECT_EQ(list.Icon(1), "");
    EXPECT_EQ(list.FindAppIdFromCreatorId("btst"), 1);
}

TEST_F(ConduitListTest, ConduitsAreMadeOnlyWhenTheirAnswersAreWanted) {
    WriteIni(
        "[T]\r\nClassID=Test.Throwing\r\n[Boom]\r\nClassID=Test.ThrowsAtCreation\r\n"
        "[Full]\r\nClassID=Test.Full\r\n");
    cConduitList list;
    EXPECT_EQ(list.FindAppId("full"), 3);
    EXPECT_EQ(list.ClassId(1), "Test.Throwing");
    EXPECT_EQ(ThrowingConduit::made, 0) << "loading and finding by id make no conduit";

    // The first question makes the conduit; the name and version below come from the answers kept
    // then, so the count stays at 1.
    EXPECT_EQ(list.Author(1), "");  // it threw an int: the field stays empty
    EXPECT_EQ(list.ApplicationName(1), "Thrower");
    EXPECT_EQ(list.Version(1), "");
    EXPECT_EQ(ThrowingConduit::made, 1) << "asked once, answers kept";
    EXPECT_EQ(list.ApplicationName(2), "No Longer Compatible");  // its creation threw an int
    EXPECT_EQ(list.ClassId(2), "Test.ThrowsAtCreation");
    // This search needs the conduits' own answers, and it must get past the two that throw to
    // reach the third.
    EXPECT_EQ(list.FindAppIdFromCreatorId("abcd"), 3);
    EXPECT_EQ(list.ApplicationName(0), "");
}

TEST_F(ConduitListTest, LargeFileLoadsInTimeLinearInItsSize) {
    constexpr int kSections = 20000;
    std::string text = "[Brisvel]\r\nPalmInputBufferSize=1\r\n";
    for (int i = 1; i <= kSections; ++i)
        text += "[App" + std::to_string(i) + "]\r\nClassID=Test.Throwing\r\nPCPath=/p/" +
                std::to_string(i) + "\r\n";
    WriteIni(text);
    const auto start = std::chrono::steady_clock::now();
    cConduitList list;
    ASSERT_EQ(list.Count(), kSections);
    // The last section, asked for in another case, is the furthest a search from the front would
    // have to go.
    EXPECT_EQ(list.FindAppId("APP20000"), kSections);
    EXPECT_EQ(list.ClassId(kSections), "Test.Throwing");
    // Looking through the earlier sections again for each new one would cost about 20000 * 20000 /
    // 2 = 200 million comparisons; the limit is there to expose such growth.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ThrowingConduit::made, 0);
}

}  // namespace
}  // namespace brisvel
