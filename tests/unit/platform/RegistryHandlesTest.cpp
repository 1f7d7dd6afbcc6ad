// Key handles over the registry store: roots, create and open, access, deleted keys, enumeration.
#include "platform/registry/RegistryHandles.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace brisvel::platform {
namespace {

// Tests the registry through handles: a create or open yields a handle, and later calls read or
// change the key as far as that handle's access allows. The fixture points BRISVEL_HOME at a
// temporary folder, so a test starts without keys. Some checks go past the handles to
// RegistryStore::Default() to see what the store holds.
class RegistryHandlesTest : public ::testing::Test {
  protected:
    test::TempDir home_;
    // Must come after home_: members are built in declaration order, and this one takes
    // home_.Path().
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
};

TEST_F(RegistryHandlesTest, RootsHaveTheSystemsValues) {
    // In hex this is 0x80000002; below, 131097 is 0x20019 and 983103 is 0xF003F.
    EXPECT_EQ(static_cast<uint32_t>(HKEY_LOCAL_MACHINE), 2147483650u);
    EXPECT_EQ(static_cast<uint32_t>(HKEY_CURRENT_USER), 0x80000001u);
    EXPECT_EQ(static_cast<uint32_t>(HKEY_CLASSES_ROOT), 0x80000000u);
    EXPECT_EQ(KEY_READ, 131097u);
    EXPECT_EQ(KEY_ALL_ACCESS, 983103u);
}

// Two handles on one key run side by side: key may change it, while reader, opened with other
// letter case, may not but must see what key did.
TEST_F(RegistryHandlesTest, CreateOpenSetQueryEnumerateAndClose) {
    HKEY key = kNoKey;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brisvel", KEY_READ, key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, kNoKey);
    uint32_t disposition = 0;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Brisvel", KEY_ALL_ACCESS, key, &disposition),
        0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_GT(key, 0);
    ASSERT_EQ(RegSetValueEx(key, "Name", REG_SZ, RegTextData("x")), 0);
    ASSERT_EQ(RegSetValueEx(key, "Count", REG_DWORD, RegDwordData(1)), 0);

    HKEY child = kNoKey;
    ASSERT_EQ(RegCreateKeyEx(key, "Sub", KEY_READ, child, &disposition), 0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(RegCloseKey(child), 0);
    // The variable still holds the old number after the close, and a second close of it is
    // refused.
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);

    HKEY reader = kNoKey;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\brisvel", KEY_READ, reader), 0);
    uint32_t type = 0, size = 0;
    std::vector<uint8_t> data;
    // With null for the data, the call reports just type and size.
    ASSERT_EQ(RegQueryValueEx(reader, "name", &type, nullptr, &size), 0);
    EXPECT_EQ(type, uint32_t{REG_SZ});
    EXPECT_EQ(size, 2u);  // "x" and its 0 byte
    ASSERT_EQ(RegQueryValueEx(reader, "count", &type, &data), 0);
    EXPECT_EQ(type, uint32_t{REG_DWORD});
    EXPECT_EQ(data, RegDwordData(1));
    EXPECT_EQ(RegQueryValueEx(reader, "missing", &type, &data), ERROR_FILE_NOT_FOUND);

    std::string name;
    EXPECT_EQ(RegEnumKeyEx(reader, 0, name), 0);
    EXPECT_EQ(name, "Sub");
    EXPECT_EQ(RegEnumKeyEx(reader, 1, name), ERROR_NO_MORE_ITEMS);
    // Values come in the order they were set: Name is 0, Count is 1.
    ASSERT_EQ(RegEnumValue(reader, 1, name, &type, &data), 0);
    EXPECT_EQ(name, "Count");
    EXPECT_EQ(RegEnumValue(reader, 2, name), ERROR_NO_MORE_ITEMS);

    // A read-only handle changes nothing.
    EXPECT_EQ(RegSetValueEx(reader, "Name", REG_SZ, RegTextData("y")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(reader, "Name"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(reader, "Sub"), ERROR_ACCESS_DENIED);
    // The parent handle's access decides here; Sub could be made above with KEY_READ because key
    // had full access.
    EXPECT_EQ(RegCreateKeyEx(reader, "New", KEY_READ, child), ERROR_ACCESS_DENIED);

    ASSERT_EQ(RegDeleteValue(key, "Name"), 0);
    // The open reader sees the deletion, so it holds no copy of the values.
    EXPECT_EQ(RegQueryValueEx(reader, "Name", &type, &data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(reader), 0);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), 0);
    EXPECT_EQ(RegQueryValueEx(key, "Count", &type, &data), ERROR_INVALID_HANDLE);
}

// KEY_READ limits the returned handle, not the creation itself.
TEST_F(RegistryHandlesTest, ReadOnlyCreateMakesTheMissingKey) {
    HKEY key = kNoKey;
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", KEY_READ, key, &disposition), 0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegistryStore::Default().OpenKey(HKEY_LOCAL_MACHINE, "Software\\New"), 0);
    RegCloseKey(key);
    // The same call on a key that now exists opens it and says so in disposition.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", KEY_READ, key, &disposition), 0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

// The handle outlives its key. Changes through it fail with ERROR_KEY_DELETED, and the last check
// shows that neither the value nor Sub brought Gone back.
TEST_F(RegistryHandlesTest, HandleOfADeletedKeyRefusesChanges) {
    HKEY key = kNoKey, sub = kNoKey;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Gone", KEY_ALL_ACCESS, key), 0);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), 0);
    EXPECT_EQ(RegSetValueEx(key, "v", REG_DWORD, RegDwordData(1)), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyEx(key, "Sub", KEY_ALL_ACCESS, sub), ERROR_KEY_DELETED);
    EXPECT_EQ(RegistryStore::Default().OpenKey(HKEY_CURRENT_USER, "Software\\Gone"),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

}  // namespace
}  // namespace brisvel::platform
