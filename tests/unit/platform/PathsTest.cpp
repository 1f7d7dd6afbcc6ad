// The Brisvel home, the TEMP folder, cleaned path components and the user's name.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths/Paths.h"
#include "platform/paths/modUserName.h"
#include "support/TempDir.h"

namespace brisvel::platform {
namespace {

TEST(Paths, HomeFromEnvironmentThenDataFolder) {
    test::TempDir dir;
    {
        // The slash at the end is dropped from the result. The inner scope ends this setting
        // before the next one is made.
        test::ScopedEnv home("BRISVEL_HOME", dir / "home/");
        EXPECT_EQ(BrisvelHome(), dir / "home");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "home"));  // created on first use
    }
    // An empty variable counts as not set, so the home becomes the folder "brisvel" inside the
    // data folder.
    test::ScopedEnv noHome("BRISVEL_HOME", "");
    test::ScopedEnv data("XDG_DATA_HOME", dir / "data");
    EXPECT_EQ(BrisvelHome(), dir / "data/brisvel");
}

TEST(Paths, TempFolderOrder) {
    // Both variables are set, and TEMP wins. Once it is empty, TMPDIR is used.
    test::ScopedEnv temp("TEMP", "/t1/");
    test::ScopedEnv tmpdir("TMPDIR", "/t2");
    EXPECT_EQ(TempFolder(), "/t1");
    test::ScopedEnv noTemp("TEMP", "");
    EXPECT_EQ(TempFolder(), "/t2");
}

// Separators and control characters become "_", while dots inside a longer name stay: "../../x"
// gives ".._.._x". A name that is just ".", ".." or empty becomes "_" as a whole.
TEST(Paths, CleanPathComponentNeverLeavesItsFolder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Palm User", "Palm User"}, {"../../x", ".._.._x"},   {"..", "_"}, {".", "_"}, {"", "_"},
        {"a\\b/c", "a_b_c"},        {"tab\there", "tab_here"}};
    for (const Case& c : cases) EXPECT_EQ(CleanPathComponent(c.in), c.out) << c.in;
}

TEST(Paths, CurrentUserNameIsKnownHere) {
    std::string name = modUserName::CurrentUserName();
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "<unknown>");
    EXPECT_FALSE(ExecutablePath().empty());
}

}  // namespace
}  // namespace brisvel::platform
