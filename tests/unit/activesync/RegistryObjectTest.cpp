// RegistryObject: opening keys read-only and writable, each value type read and written, the
// default written for a missing value, and the multi-text conversions.
#include "activesync/RegistryObject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace brisvel {
namespace {

using namespace platform;

// Runs RegistryObject against a registry kept in a temporary home folder. The tests open keys
// through the object, read or change values with it, and check the result through a separate
// RegistryStore on the same folder, so a value counts only once it is really stored. Some tests go
// the other way: the store plants raw types and bytes, and the object has to read them. The keys
// that Open hands out are collected and closed when the fixture ends.
class RegistryObjectTest : public ::testing::Test {
  protected:
    // The destructor body runs before the members are destroyed, so reg_ is still alive to close
    // its keys.
    ~RegistryObjectTest() override {
        for (RegistryObject::Key key : opened_) reg_.CloseKey(key);
    }
    // kNoKey is not recorded, so the destructor closes only keys that were opened. A test may
    // therefore ignore the result, or expect a failure, without any clean-up.
    RegistryObject::Key Open(const std::string& name, bool readOnly) {
        RegistryObject::Key key = reg_.OpenKey(HKEY_LOCAL_MACHINE, name, readOnly);
        if (key != RegistryObject::kNoKey) opened_.push_back(key);
        return key;
    }
    RegistryStore Store() const { return RegistryStore(home_ / "registry"); }

    // Members are built from top to bottom: the folder exists before BRISVEL_HOME names it, and
    // the variable is set before reg_ is built. They are destroyed in the reverse order.
    test::TempDir home_;
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    RegistryObject reg_;
    std::vector<RegistryObject::Key> opened_;
};

TEST_F(RegistryObjectTest, OpenCreatesAMissingKeyEvenReadOnly) {
    RegistryObject::Key key = Open("Software\\Brisvel\\Test", true);
    ASSERT_NE(key, RegistryObject::kNoKey);
    // The store's OpenKey reports a missing key instead of making it (DeleteKeyRemovesTheSubkey
    // relies on that), so success here shows that the read-only open created the key.
    EXPECT_EQ(Store().OpenKey(HKEY_LOCAL_MACHINE, "Software\\Brisvel\\Test"), ERROR_SUCCESS);
    EXPECT_EQ(reg_.OpenKey(12345, "x", false), RegistryObject::kNoKey);  // no such root
}

TEST_F(RegistryObjectTest, OpenFailsWhereTheUserMayNotWrite) {
    // The store's folder cannot be made (a file stands in its place): even root may not write.
    test::TempDir::WriteFile(home_ / "registry", "");
    EXPECT_EQ(Open("Software\\Missing", true), RegistryObject::kNoKey);
    EXPECT_EQ(Open("Software\\Missing", false), RegistryObject::kNoKey);
    if (geteuid() == 0) return;  // root may write into a read-only folder
    // The file must go before a folder can take its name. Mode 0555 allows listing and entering
    // the folder but not creating anything in it.
    ASSERT_EQ(unlink((home_ / "registry").c_str()), 0);
    ASSERT_EQ(mkdir((home_ / "registry").c_str(), 0555), 0);
    EXPECT_EQ(Open("Software\\Missing", true), RegistryObject::kNoKey);
}

TEST_F(RegistryObjectTest, ReadOnlyKeyCannotBeWrittenOrDeleted) {
    RegistryObject::Key writer = Open("Software\\T", false);
    ASSERT_EQ(reg_.SetValue(writer, "v", "x"), 0);
    // The same path is now open twice. The right to write belongs to the single key, not to the
    // path, so the writer goes on working beside the reader.
    RegistryObject::Key reader = Open("Software\\T", true);
    EXPECT_EQ(reg_.SetValue(reader, "v", "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg_.DeleteValue(reader, "v"), ERROR_ACCESS_DENIED);
    // Still "x" and not "y": the refused calls changed nothing.
    EXPECT_EQ(reg_.GetValue(reader, "v"), Variant("x"));
    EXPECT_EQ(reg_.DeleteValue(writer, "v"), 0);
    // The reader was opened before the deletion and still notices it, so values are not fixed when
    // a key is opened.
    EXPECT_TRUE(reg_.GetValue(reader, "v").IsEmpty());
}

TEST_F(RegistryObjectTest, MissingValueTakesTheDefaultAndStoresItOnlyOnAWritableKey) {
    RegistryObject::Key writer = Open("Software\\T", false);
    RegistryObject::Key reader = Open("Software\\T", true);
    RegValue stored;

    // The answer keeps the default's own type, int16_t. Had it been stored and read back, it would
    // be an int32_t, as the "integer" case further down shows.
    EXPECT_EQ(reg_.GetValue(reader, "r", int16_t{7}), Variant(int16_t{7}));
    EXPECT_EQ(Store().QueryValue(HKEY_LOCAL_MACHINE, "Software\\T", "r", stored),
              ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(reg_.GetValue(writer, "w", ""), Variant(""));  // created as an empty text
    ASSERT_EQ(Store().QueryValue(HKEY_LOCAL_MACHINE, "Software\\T", "w", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.Type, uint32_t{REG_SZ});
    EXPECT_EQ(stored.Data, RegTextData(""));

    // Omitted or Empty: nothing is written and the answer is Empty.
    EXPECT_TRUE(reg_.GetValue(writer, "o").IsEmpty());
    EXPECT_TRUE(reg_.GetValue(writer, "e", Variant()).IsEmpty());
    // The store is asked because GetValue would answer Empty whether or not something had been
    // written.
    EXPECT_EQ(Store().QueryValue(HKEY_LOCAL_MACHINE, "Software\\T", "o", stored),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Store().QueryValue(HKEY_LOCAL_MACHINE, "Software\\T", "e", stored),
              ERROR_FILE_NOT_FOUND);
    // No key at all: the default, no crash.
    EXPECT_EQ(reg_.GetValue(RegistryObject::kNoKey, "x", "d"), Variant("d"));
}

TEST_F(RegistryObjectTest, EachVariantTypeIsWrittenAsItsRegistryTypeAndReadBack) {
    const Date date = Date(45000.5);
    // Written and read values are separate members because not every type survives the trip:
    // int16_t 1 comes back as int32_t 1, true as the byte 1, and 1.5 as the text "1.5".
    struct Case {
        const char* name;
        Variant written;
        uint32_t type;
        std::vector<uint8_t> data;
        Variant read;
    };
    // Numbers are stored low byte first, so -2, which is 0xFFFFFFFE, becomes FE FF FF FF. In a
    // multi-text each text ends with a zero and one more zero closes the list; the empty text
    // between "a" and "b" must not end the list when it is read.
    const std::vector<Case> cases = {
        {"text", "x", REG_SZ, {'x', 0}, "x"},
        {"long", int32_t{-2}, REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}, int32_t{-2}},
        {"integer", int16_t{1}, REG_DWORD, {1, 0, 0, 0}, int32_t{1}},
        {"byte", uint8_t{200}, REG_BINARY, {200}, uint8_t{200}},
        {"true", true, REG_BINARY, {1}, uint8_t{1}},
        {"false", false, REG_BINARY, {0}, uint8_t{0}},
        {"double", 1.5, REG_SZ, {'1', '.', '5', 0}, "1.5"},
        {"date", date, REG_SZ, RegTextData(Variant(date).ToText()), Variant(date).ToText()},
        {"multi",
         std::vector<std::string>{"a", "", "b"},
         REG_MULTI_SZ,
         {'a', 0, 0, 'b', 0, 0},
         std::vector<std::string>{"a", "", "b"}},
        {"nomulti", std::vector<std::string>{}, REG_MULTI_SZ, {0}, std::vector<std::string>{}},
        {"bytes",
         std::vector<uint8_t>{1, 2, 3},
         REG_BINARY,
         {1, 2, 3},
         std::vector<uint8_t>{1, 2, 3}},
    };
    RegistryObject::Key key = Open("Software\\T", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(reg_.SetValue(key, c.name, c.written), 0);
        RegValue stored;
        ASSERT_EQ(Store().QueryValue(HKEY_LOCAL_MACHINE, "Software\\T", c.name, stored), 0);
        EXPECT_EQ(stored.Type, c.type);
        EXPECT_EQ(stored.Data, c.data);
        EXPECT_EQ(reg_.GetValue(key, c.name), c.read);
    }
    // Nothing is written for Empty, Null and objects, and that is no failure.
    for (const Variant& nothing :
         {Variant(), Variant(NullValue{}), Variant(std::make_shared<Object>())})
        EXPECT_EQ(reg_.SetValue(key, "none", nothing), 0);
    // No default is passed, since on this writable key a default would itself be stored.
    EXPECT_TRUE(reg_.GetValue(key, "none").IsEmpty());
}

TEST_F(RegistryObjectTest, ValuesWrittenByOthersReadByTheirType) {
    const RegistryStore store = Store();
    const std::string path = "Software\\T";
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
        Variant read;
    };
    // For binary data the length picks the type: one, two or four bytes become a number, low byte
    // first, and other lengths stay bytes. 01 02 03 84 gives 0x84030201, which is negative as an
    // int32_t. The expandable text is not expanded and keeps its closing zero, hence the length of
    // 4.
    const std::vector<Case> cases = {
        {"bin4", REG_BINARY, {0x01, 0x02, 0x03, 0x84}, static_cast<int32_t>(0x84030201u)},
        {"bin2", REG_BINARY, {0xFF, 0xFF}, int16_t{-1}},
        {"bin1", REG_BINARY, {0xFF}, uint8_t{255}},
        {"bin3", REG_BINARY, {1, 2, 3}, std::vector<uint8_t>{1, 2, 3}},
        {"dword", REG_DWORD, {1, 0, 0, 0}, int32_t{1}},
        {"multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}, std::vector<std::string>{"a", "b"}},
        {"expand", REG_EXPAND_SZ, {'%', 'x', '%', 0}, std::string("%x%\0", 4)},
        {"none", REG_NONE, {'r', 'a', 'w'}, "raw"},
    };
    for (const Case& c : cases)
        ASSERT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, path, c.name, c.type, c.data), 0);
    RegistryObject::Key key = Open(path, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg_.GetValue(key, c.name), c.read);
    }
    // An empty binary value counts as missing: the default answers.
    ASSERT_EQ(store.SetValue(HKEY_LOCAL_MACHINE, path, "empty", REG_BINARY, {}), 0);
    // The key is read-only, so the 9 is only answered and not stored.
    EXPECT_EQ(reg_.GetValue(key, "empty", int32_t{9}), Variant(int32_t{9}));
}

TEST_F(RegistryObjectTest, MultiTextConversions) {
    using Texts = std::vector<std::string>;
    // The two conversions are not inverses. Splitting cuts at every zero and drops nothing, so
    // three zeros give four texts. The explicit length is needed because a string built from a
    // plain literal would stop at the first zero.
    EXPECT_EQ(RegistryObject::GetMultiSZ(std::string("a\0b\0\0", 5)), (Texts{"a", "b", "", ""}));
    EXPECT_EQ(RegistryObject::GetMultiSZ(""), Texts{""});
    EXPECT_EQ(RegistryObject::GetMultiSZ(std::string("\0", 1)), (Texts{"", ""}));
    EXPECT_EQ(RegistryObject::ToMultiSZ({"a", "b"}), std::string("a\0b\0\0", 5));
    // An empty list still has its closing zero.
    EXPECT_EQ(RegistryObject::ToMultiSZ({}), std::string("\0", 1));
}

TEST_F(RegistryObjectTest, DeleteKeyRemovesTheSubkey) {
    RegistryObject::Key key = Open("Software\\T", false);
    // Opening the deeper path also creates Sub, so the deletion below has to remove a key that has
    // a subkey of its own.
    Open("Software\\T\\Sub\\Deeper", false);
    EXPECT_EQ(reg_.DeleteKey(key, "Sub"), 0);
    EXPECT_EQ(Store().OpenKey(HKEY_LOCAL_MACHINE, "Software\\T\\Sub"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_.DeleteKey(key, "Sub"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace brisvel
