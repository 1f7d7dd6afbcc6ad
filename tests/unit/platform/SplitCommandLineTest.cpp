// How a command line stored as text becomes an argument list: blanks, quotes, doubled quotes,
// empty arguments, and characters a shell would act on taken as they are.
#include "platform/process/SplitCommandLine.h"

#include <gtest/gtest.h>

namespace brisvel::platform {
namespace {

TEST(SplitCommandLineTest, SplitsOnBlanksAndGroupsInQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"prog a  b\tc ", {"prog", "a", "b", "c"}},
        {R"(prog "two words" x)", {"prog", "two words", "x"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"(prog "" x)", {"prog", "", "x"}},
        {R"("""")", {"\""}},
        {R"(a""b)", {"ab"}},
        {R"(prog "open to the end)", {"prog", "open to the end"}},
        {R"(C:\dir\p.exe a\"b)", {R"(C:\dir\p.exe)", R"(a\b)"}},
        {"echo a;rm -rf x|y $HOME `z` >f", {"echo", "a;rm", "-rf", "x|y", "$HOME", "`z`", ">f"}},
        {"héllo wörld", {"héllo", "wörld"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

}  // namespace
}  // namespace brisvel::platform
