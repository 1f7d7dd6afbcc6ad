// The command-line parser: tokens, switches, values, main arguments and the value cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/Main.h"
#include "startup/cCommandLine.h"
#include "startup/modMain.h"

namespace brisvel {
namespace {

// Each parser test registers switches, assigns a text and reads the outcome through SwitchValue,
// MainArg, HasSwitch or Entries. Parsed does the first two steps on a new parser, so no text sees
// another's entries. Expected results join several values with kSep; the case table writes "|"
// instead and WithSep converts it. The ArgumentText test goes round the other way: a list of
// arguments becomes one text, and the parser has to give every argument back whole.
const std::string kSep(cCommandLine::ValueSeparator);

// The program's own switches.
cCommandLine Parsed(const std::string& text) {
    // Registration comes before the assignment because a switch added later has no effect on a
    // text already parsed. The flag says whether the plain tokens that follow belong to the
    // switch: true for appid, database and save, false for install and uninstall.
    cCommandLine cl;
    cl.AddSwitch("appid", true);
    cl.AddSwitch("install", false);
    cl.AddSwitch("uninstall", false);
    cl.AddSwitch("database", true);
    cl.AddSwitch("save", true);
    cl.CommandLine(text);
    return cl;
}

TEST(cCommandLine, SeparatorIsThorn) {
    // The other expectations are built from kSep and would follow a changed separator without
    // failing, so the character itself is pinned here.
    EXPECT_EQ(kSep, "\u00FE");
}

TEST(cCommandLine, WorkedExample) {
    const std::string text = "/AppId \"My Tool\" -Database 4 -x extra -install tail";
    cCommandLine cl = Parsed(text);
    EXPECT_EQ(cl.CommandLine(), text);

    const auto& e = cl.Entries();
    // Entry 0 holds the main arguments under an empty name; after it comes one entry for each
    // switch found, in text order. The registered but absent uninstall gets none.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].Name, "");
    EXPECT_EQ(e[0].Count, 2);
    // Values are read from index 1, so the last one is at index Count. "-x" lands here because it
    // is not registered, and "tail" because install takes no arguments.
    EXPECT_EQ(e[0].Values[1], "-x");
    EXPECT_EQ(e[0].Values[2], "tail");
    EXPECT_EQ(e[1].Name, "appid");
    EXPECT_EQ(e[1].Count, 1);
    EXPECT_EQ(e[1].Values[1], "My Tool");
    EXPECT_EQ(e[2].Name, "database");
    EXPECT_EQ(e[2].Count, 2);
    EXPECT_EQ(e[3].Name, "install");
    EXPECT_EQ(e[3].Count, 0);

    EXPECT_EQ(cl.SwitchValue("APPID"), "My Tool");
    // The unregistered "-x" goes to the main arguments without ending the database entry, so the
    // "extra" after it is still a database value.
    EXPECT_EQ(cl.SwitchValue("database"), "4" + kSep + "extra");
    EXPECT_EQ(cl.MainArg(), "-x" + kSep + "tail");
    EXPECT_TRUE(cl.HasSwitch("install"));
    EXPECT_FALSE(cl.HasSwitch("uninstall"));
    EXPECT_FALSE(cl.HasSwitch("x"));  // unregistered switches are main arguments only
}

struct Case {
    const char* text;
    const char* mainArg;  // "|" stands for the value separator
    const char* appid;    // SwitchValue("appid")
    // Needed beside the value, since SwitchValue is empty both for a switch without values and for
    // an absent one.
    bool hasAppid;
    const char* database;  // SwitchValue("database")
};

std::string WithSep(std::string s) {
    // The search restarts at the front after each replacement and still ends, because the
    // separator contains no "|".
    for (size_t at; (at = s.find('|')) != std::string::npos;) s.replace(at, 1, kSep);
    return s;
}

TEST(cCommandLine, Cases) {
    const Case cases[] = {
        {"", "", "", false, ""},
        {"-APPID x", "", "x", true, ""},
        {"/appid x", "", "x", true, ""},
        {"-AppId x", "", "x", true, ""},
        {"-appid", "", "", true, ""},
        {"-appid a -appid b", "", "a", true, ""},  // the first occurrence answers
        {"-install foo", "foo", "", false, ""},    // a switch without arguments
        {"-appid a -zz b -database 5", "-zz", "a|b", true, "5"},
        {"-appid a -ZZ", "-ZZ", "a", true, ""},                // case kept
        {"/Zz -appid /tmp/out", "/Zz", "/tmp/out", true, ""},  // "/" + unknown name: a path
        {"\"a b\"  c", "a b|c", "", false, ""},                // empty token between blanks skipped
        {"x \"never closed -appid y", "x|never closed -appid y", "", false, ""},
        {"\"x\"y", "x|y", "", false, ""},
        {"-", "-", "", false, ""},
        {"\"-appid\" q", "", "q", true, ""},  // a quoted switch is a switch
        {"a\tb c", "a\tb|c", "", false, ""},  // only the blank delimits
        {"\"\" a", "a", "", false, ""},       // an empty quoted token is skipped
        {"a ", "a", "", false, ""},
        {"-install -database", "", "", false, ""},
        {"-Save \"/tmp/my dir\" -appid APP", "", "APP", true, ""},
        {"/Database 2 /save /x", "", "", false, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cCommandLine cl = Parsed(c.text);
        EXPECT_EQ(cl.MainArg(), WithSep(c.mainArg));
        EXPECT_EQ(cl.SwitchValue("appid"), WithSep(c.appid));
        EXPECT_EQ(cl.HasSwitch("AppID"), c.hasAppid);
        // Compared without WithSep, as no row gives database more than one value.
        EXPECT_EQ(cl.SwitchValue("database"), c.database);
    }
    // The table has no columns for a database switch without values or for save, so three of its
    // texts are asked again here.
    EXPECT_TRUE(Parsed("-install -database").HasSwitch("database"));
    EXPECT_EQ(Parsed("-Save \"/tmp/my dir\"").SwitchValue("save"), "/tmp/my dir");
    EXPECT_EQ(Parsed("/Database 2 /save /x").SwitchValue("save"), "/x");
}

TEST(cCommandLine, EntryKeepsFiftyValues) {
    std::string text = "-appid";
    std::vector<std::string> expected;
    for (int i = 1; i <= 60; ++i) {
        text += " v" + std::to_string(i);
        if (i <= 50) expected.push_back("v" + std::to_string(i));
    }
    std::string joined;
    for (const auto& v : expected) joined += (joined.empty() ? "" : kSep) + v;

    // Position 7 is just past "-appid ", so the same 60 tokens arrive as main arguments and meet
    // the same limit of 50.
    EXPECT_EQ(Parsed(text.substr(7)).MainArg(), joined);  // 60 plain tokens
    cCommandLine cl = Parsed(text);
    EXPECT_EQ(cl.Entries()[1].Count, 50);
    EXPECT_EQ(cl.SwitchValue("appid"), joined);
}

TEST(cCommandLine, RegistrationRules) {
    cCommandLine cl;
    cl.AddSwitch("AppId", true);
    // Names match whatever their case, so this is a duplicate. Had it won, "a" would be a main
    // argument and appid would have no value.
    cl.AddSwitch("appid", false);  // ignored: the first registration stays
    cl.CommandLine("-appid a");
    EXPECT_EQ(cl.SwitchValue("appid"), "a");

    cl.AddSwitch("late", true);  // takes effect at the next assignment
    EXPECT_EQ(cl.MainArg(), "");
    EXPECT_FALSE(cl.HasSwitch("late"));
    cl.CommandLine("-late b");
    EXPECT_EQ(cl.SwitchValue("late"), "b");
    EXPECT_FALSE(cl.HasSwitch("appid"));  // entries are rebuilt at each assignment
    ASSERT_EQ(cl.Entries().size(), 2u);
}

TEST(cCommandLine, QueriesBeforeAnyAssignmentAreEmpty) {
    cCommandLine cl;
    EXPECT_EQ(cl.MainArg(), "");
    EXPECT_EQ(cl.SwitchValue("appid"), "");
    EXPECT_FALSE(cl.HasSwitch("appid"));
}

TEST(cCommandLine, ArgumentTextGivesBackEveryArgumentWhole) {
    // Blanks, quotes, quotes at either end and doubled quotes: each argument stays one value.
    const std::vector<std::vector<std::string>> cases = {
        {"-AppId", "Memos\" -Save \"/elsewhere", "-Database", "4"},
        {"-AppId", "My Tool", "-Database", "4"},
        {"-AppId", "\"", "-Save", "a\"\"b", "-Database", "\"4\""},
        {"-AppId", "x\" y", "-Save", "/tmp/with space/"},
    };
    for (const auto& arguments : cases) {
        const std::string text = modMain::ArgumentText(arguments);
        SCOPED_TRACE(text);
        cCommandLine cl = Parsed(text);
        EXPECT_EQ(cl.SwitchValue("appid"), arguments[1]);
        // Dropping the leading "-" turns the third argument into the switch name.
        EXPECT_EQ(cl.SwitchValue(arguments[2].substr(1)), arguments[3]);
        // A value split at a blank or quote would leave pieces among the main arguments.
        EXPECT_EQ(cl.MainArg(), "");
    }
    // The first case has "-Save" inside the value of AppId, and it must not turn into a switch.
    EXPECT_FALSE(Parsed(modMain::ArgumentText(cases[0])).HasSwitch("save"));
}

TEST(modMain, CommandLineIsOneProcessWideInstance) {
    EXPECT_EQ(&modMain::gCommandLine(), &modMain::gCommandLine());
}

}  // namespace
}  // namespace brisvel
