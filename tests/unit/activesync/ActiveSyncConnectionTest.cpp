// The device connection as the sync run opens it (attached, none, silent, late, a bad setting,
// close and reconnect) and the device name read from the device's registry.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "activesync/cRegRAPI.h"
#include "activesync/modActiveSyncInit.h"
#include "unit/platform/RapiFixture.h"

namespace brisvel::test {
namespace {

using namespace brisvel::modActiveSyncInit;
using namespace brisvel::rapi;
using Clock = std::chrono::steady_clock;

class ActiveSyncConnectionTest : public rapi::test::RapiFixture {
  protected:
    ~ActiveSyncConnectionTest() override { DisconnectDevice(); }

    static int64_t MillisecondsSince(Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    // Whether a call reaches the device over the connection.
    static bool Reaches() { return CeRegCloseKey(HKEY_LOCAL_MACHINE) == 0; }
    platform::RegistryStore DeviceRegistry() const {
        return platform::RegistryStore(RapiDevice::SideFolder(device_) + "/registry");
    }
};

TEST_F(ActiveSyncConnectionTest, ConnectsClosesAndReconnects) {
    EXPECT_FALSE(IsDeviceConnected());
    EXPECT_TRUE(DisconnectDevice());  // not connected: nothing to do
    ASSERT_TRUE(ConnectDevice());
    EXPECT_TRUE(IsDeviceConnected());
    EXPECT_TRUE(Reaches());

    EXPECT_FALSE(ConnectDevice());  // already open: refused, and the connection is kept
    EXPECT_TRUE(IsDeviceConnected());
    EXPECT_TRUE(Reaches());

    EXPECT_TRUE(DisconnectDevice());
    EXPECT_FALSE(IsDeviceConnected());
    EXPECT_FALSE(Reaches());
    EXPECT_EQ(CeRapiGetError(), kConnectionClosed);
    EXPECT_TRUE(DisconnectDevice());

    ASSERT_TRUE(ConnectDevice());
    EXPECT_TRUE(Reaches());
}

TEST_F(ActiveSyncConnectionTest, WithNoDeviceAttachedConnectingFailsAtOnce) {
    DetachDevice();
    SetConnectWait(std::chrono::milliseconds(5000));
    auto start = Clock::now();
    EXPECT_FALSE(ConnectDevice());
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_FALSE(IsDeviceConnected());
}

TEST_F(ActiveSyncConnectionTest, ADeviceThatDoesNotAnswerFailsAfterTheWait) {
    Settings("Answers=0\n");
    SetConnectWait(std::chrono::milliseconds(150));
    auto start = Clock::now();
    EXPECT_FALSE(ConnectDevice());
    EXPECT_GE(MillisecondsSince(start), 150);
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_FALSE(IsDeviceConnected());
    EXPECT_FALSE(Reaches());
}

TEST_F(ActiveSyncConnectionTest, ADeviceThatAnswersAfterTheWaitIsGivenUp) {
    Settings("AnswerDelay=300\n");
    SetConnectWait(std::chrono::milliseconds(100));
    EXPECT_FALSE(ConnectDevice());
    // The attempt was ended: the late answer does not open a connection behind the flag's back.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_FALSE(Reaches());
    EXPECT_EQ(CeRapiGetError(), kConnectionClosed);

    SetConnectWait(std::chrono::milliseconds(1000));  // the same device within a longer wait
    EXPECT_TRUE(ConnectDevice());
}

TEST_F(ActiveSyncConnectionTest, AWaitSettingThatCannotBeReadIsAFailureToConnect) {
    SetConnectWait(std::chrono::milliseconds(-1));
    TempDir::WriteFile(ActiveSyncFolder() + "/settings.ini", "ConnectWait=soon\n");
    EXPECT_FALSE(ConnectDevice());
    EXPECT_FALSE(IsDeviceConnected());
}

TEST_F(ActiveSyncConnectionTest, TheDeviceNameIsTheIdentNameValue) {
    struct Case {
        const char* what;
        uint32_t type;
        std::vector<uint8_t> data;
        const char* name;
    };
    const Case cases[] = {
        {"text", REG_SZ, platform::RegTextData("Pocket_PC"), "Pocket_PC"},
        {"text beyond ASCII", REG_SZ, platform::RegTextData("Gerät €"), "Gerät €"},
        {"empty text", REG_SZ, platform::RegTextData(""), ""},
        {"number", REG_DWORD, platform::RegDwordData(42), "42"},
        {"negative number", REG_DWORD, platform::RegDwordData(uint32_t(-42)), "-42"},
        {"short number", REG_DWORD, {1, 2}, "513"},  // what the device gives, as it is
        {"long number", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}, "Unknown"},
        {"binary", platform::REG_BINARY, {1, 2, 3, 4}, "Unknown"},
    };
    ASSERT_TRUE(ConnectDevice());
    const platform::RegistryStore registry = DeviceRegistry();
    for (const Case& c : cases) {
        ASSERT_EQ(registry.SetValue(HKEY_LOCAL_MACHINE, "Ident", "Name", c.type, c.data), 0);
        EXPECT_EQ(cRegRAPI().DeviceName(), c.name) << c.what;
    }
}

TEST_F(ActiveSyncConnectionTest, AMissingNameIsUnknown) {
    ASSERT_TRUE(ConnectDevice());
    EXPECT_EQ(cRegRAPI().DeviceName(), "Unknown");  // no Ident key
    const platform::RegistryStore registry = DeviceRegistry();
    ASSERT_EQ(registry.SetText(HKEY_LOCAL_MACHINE, "Ident", "Other", "x"), 0);
    EXPECT_EQ(cRegRAPI().DeviceName(), "Unknown");  // the key without the value
    ASSERT_EQ(registry.SetText(HKEY_LOCAL_MACHINE, "Ident", "Name", "Pocket_PC"), 0);
    EXPECT_EQ(cRegRAPI().DeviceName(), "Pocket_PC");
    DisconnectDevice();
    EXPECT_EQ(cRegRAPI().DeviceName(), "Unknown");  // no connection
}

}  // namespace
}  // namespace brisvel::test
