// The connection to the attached device: no device, a device that answers late or never, a
// detached device or another one attached, the wait's setting, and the device's registry as the
// device name is read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/rapi/Utf16Text.h"
#include "platform/registry/RegistryStore.h"
#include "unit/platform/RapiFixture.h"

namespace brisvel::rapi::test {
namespace {

using brisvel::test::TempDir;
using Clock = std::chrono::steady_clock;

class RapiConnectionTest : public RapiFixture {
  protected:
    // The steady clock does not jump when the system time is set, so the bounds on waiting times
    // hold.
    static int64_t MillisecondsSince(Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
};

TEST_F(RapiConnectionTest, WithNoDeviceAttachedTheAttemptFailsAtOnce) {
    DetachDevice();
    DetachDevice();  // detaching twice does nothing
    EXPECT_EQ(AttachedDeviceFolder(), "");
    // The first field must hold the size of the structure. A wrong value, such as the 8 further
    // down, is refused as an invalid argument before any attempt is made.
    RAPIINIT init{sizeof(RAPIINIT), 0, 0};
    auto start = Clock::now();
    EXPECT_EQ(CeRapiInitEx(&init), E_FAIL);
    // With no device there is nothing to wait for, so the failure must come at once and not after
    // the connect wait.
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(CeRapiGetError(), E_FAIL);
    EXPECT_EQ(Open(u"\\f.pdb", OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    // The error changes with the call: the failed attempt left E_FAIL, and a file call without a
    // connection leaves kConnectionClosed.
    EXPECT_EQ(CeRapiGetError(), kConnectionClosed);

    RAPIINIT wrongSize{8, 0, 0};
    EXPECT_EQ(CeRapiInitEx(&wrongSize), E_INVALIDARG);
    EXPECT_THROW(AttachDevice(home_ / "no such folder"), Error);
}

TEST_F(RapiConnectionTest, ADeviceThatDoesNotAnswerIsWaitedForTheConfiguredTime) {
    Settings("Answers=0\n");
    SetConnectWait(std::chrono::milliseconds(150));
    RAPIINIT init{sizeof(RAPIINIT), 0, 0};
    ASSERT_EQ(CeRapiInitEx(&init), S_OK);  // the attempt starts
    // The result field reads S_OK although no device has answered. The event is what tells a
    // caller that the connection stands.
    EXPECT_EQ(init.hrRapiInit, S_OK);
    auto start = Clock::now();
    uint32_t wait = static_cast<uint32_t>(ConnectWait().count());
    EXPECT_EQ(WaitForRapiEvent(init.heRapiInit, wait), WAIT_TIMEOUT);
    // The lower bound proves that the whole wait of 150 milliseconds was used. The upper one is
    // wide, so that a busy machine does not fail the test.
    EXPECT_GE(MillisecondsSince(start), 150);
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(Open(u"\\f.pdb", OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CeRapiGetError(), kConnectionClosed);
    // A handle that is not the event's gives WAIT_FAILED, which differs from a wait that ran out.
    EXPECT_EQ(WaitForRapiEvent(init.heRapiInit + 1, 0), WAIT_FAILED);
    // The unanswered attempt is ended here so that the next one starts afresh with the new
    // settings.
    CeRapiUninit();

    Settings("AnswerDelay=100\n");  // answers late, but within the wait
    ASSERT_EQ(CeRapiInitEx(&init), S_OK);
    // A wait of 0 just asks for the state. The device answers after 100 milliseconds, so the event
    // is not set yet, and the wait of 2000 then sees it.
    EXPECT_EQ(WaitForRapiEvent(init.heRapiInit, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForRapiEvent(init.heRapiInit, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(init.hrRapiInit, S_OK);
    HANDLE file = Open(u"\\f.pdb", OPEN_ALWAYS);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
}

TEST_F(RapiConnectionTest, TheWaitComesFromTheProcessThenTheSettingsFileThenTenSeconds) {
    // A negative value removes the one set by the process. As no settings file gives a wait yet,
    // the default of 10000 milliseconds applies.
    SetConnectWait(std::chrono::milliseconds(-1));
    EXPECT_EQ(ConnectWait().count(), 10000);
    TempDir::WriteFile(ActiveSyncFolder() + "/settings.ini", "ConnectWait=250\n");
    EXPECT_EQ(ConnectWait().count(), 250);
    // The value set by the process wins over the 250 in the file.
    SetConnectWait(std::chrono::milliseconds(40));
    EXPECT_EQ(ConnectWait().count(), 40);
    TempDir::WriteFile(ActiveSyncFolder() + "/settings.ini", "ConnectWait=soon\n");
    // The process value has to go first, or the file would not be asked. A wait that is not a
    // number raises an error and does not fall back to the default.
    SetConnectWait(std::chrono::milliseconds(-1));
    EXPECT_THROW(ConnectWait(), Error);
}

TEST_F(RapiConnectionTest, DetachingLosesTheConnectionUntilTheNextAttempt) {
    Connect();
    HANDLE file = Open(u"\\f.pdb", CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(file, "a"));
    EXPECT_EQ(CeRapiGetError(), S_OK);

    DetachDevice();
    // Each kind of call fails once the device is gone: writing to an open file, making a folder
    // and opening a registry key.
    EXPECT_FALSE(Write(file, "b"));
    EXPECT_EQ(CeRapiGetError(), kConnectionClosed);
    EXPECT_FALSE(CeCreateDirectory(u"\\x", nullptr));
    HKEY key = 0;
    EXPECT_NE(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key), 0);

    AttachDevice(device_);  // the same device again: still lost until a new connection
    EXPECT_EQ(CeGetFileSize(file, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(CeRapiGetError(), kConnectionClosed);
    Connect();
    EXPECT_EQ(CeRapiGetError(), S_OK);
    EXPECT_FALSE(CeCloseHandle(file));  // handles of the lost connection are gone
    EXPECT_EQ(CeGetLastError(), ERROR_INVALID_HANDLE);
    // The write before the detach reached the file and the one after it left no trace.
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), "a");
    HANDLE again = Open(u"\\f.pdb", OPEN_EXISTING);  // its lock went with it
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
}

// The record written again: naming the same device (in place, or anew as attach writes it) keeps
// the connection; naming another device loses it.
TEST_F(RapiConnectionTest, ARewrittenRecordKeepsTheConnectionOnlyForTheSameDevice) {
    Connect();
    // The record names the attached device. Its text is kept so that it can be written back with a
    // harmless change.
    const std::string record = AttachedRecordPath();
    const std::string named = TempDir::ReadFile(record);
    HANDLE file = Open(u"\\f.pdb", CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    TempDir::WriteFile(record,
                       named + "\n");  // in place: the state changes, the device is the same
    EXPECT_TRUE(Write(file, "a"));
    AttachDevice(device_);
    // The handle opened before both rewrites still works and its position goes on, so "b" follows
    // "a".
    EXPECT_TRUE(Write(file, "b"));
    EXPECT_EQ(CeRapiGetError(), S_OK);

    const std::string other = home_.Path() + "/other";
    std::filesystem::create_directories(other);
    // The folder differs, so the open handle must not write any further: "c" reaches neither
    // device, and the first one's file keeps "ab".
    AttachDevice(other);
    EXPECT_FALSE(Write(file, "c"));
    EXPECT_EQ(CeRapiGetError(), kConnectionClosed);
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), "ab");
}

// The device name as the program reads it: the type and size first, then the data.
std::string QueryName(HKEY key, uint32_t& type) {
    // The first query passes no buffer and learns the type and the size in bytes. The second
    // fetches the data, and its different spelling of the name checks that case does not matter.
    uint32_t size = 0;
    int32_t status = CeRegQueryValueEx(key, u"Name", nullptr, &type, nullptr, &size);
    if (status != 0) return "status " + std::to_string(status);
    std::vector<uint8_t> data(size);
    if (CeRegQueryValueEx(key, u"name", nullptr, &type, data.data(), &size) != 0) return "failed";
    // A number comes as four bytes, the lowest first. The bytes D6 FF FF FF make 0xFFFFFFD6, which
    // reads as -42 when signed.
    if (type == REG_DWORD)
        return std::to_string(
            static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24));
    std::u16string text;
    // UTF-16 units are joined from two bytes each, low byte first, up to the first zero unit or
    // the end of the data. The size is added to the result so that the ending zero can be checked
    // too.
    for (size_t i = 0; i + 1 < data.size() && (data[i] || data[i + 1]); i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    return FromUtf16(text) + "|" + std::to_string(size);
}

TEST_F(RapiConnectionTest, TheDeviceRegistryHoldsTheNameAsTextOrNumber) {
    // The test plays the device's part by writing straight into the registry store beside the
    // device folder. Entries made after connecting are seen by the open connection.
    platform::RegistryStore registry(RapiDevice::SideFolder(device_) + "/registry");
    Connect();
    HKEY key = 0;
    EXPECT_EQ(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Ident", 0, 0, &key), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(registry.SetText(HKEY_LOCAL_MACHINE, "Ident", "Name", "Gerät_PC"), 0);
    ASSERT_EQ(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"IDENT", 0, 0, &key), 0);
    uint32_t type = 0;
    EXPECT_EQ(QueryName(key, type), "Gerät_PC|18");  // 8 characters and a 0, in UTF-16
    EXPECT_EQ(type, REG_SZ);
    uint8_t small[4];
    uint32_t size = sizeof small;
    // Four bytes cannot hold the name, so the call fails and puts the size needed, 18, into the
    // variable that held the buffer's size.
    EXPECT_EQ(CeRegQueryValueEx(key, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 18u);

    // The number replaces the text under the same name, and the key opened earlier shows the new
    // value and type.
    ASSERT_EQ(registry.SetDword(HKEY_LOCAL_MACHINE, "Ident", "Name", uint32_t(-42)), 0);
    EXPECT_EQ(QueryName(key, type), "-42");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(CeRegQueryValueEx(key, u"Other", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(CeRegCloseKey(key), 0);
    EXPECT_EQ(CeRegCloseKey(key), ERROR_INVALID_HANDLE);
    // The key is closed, so the first query already fails, with ERROR_INVALID_HANDLE, whose value
    // is 6.
    EXPECT_EQ(QueryName(key, type), "status 6");
}

}  // namespace
}  // namespace brisvel::rapi::test
