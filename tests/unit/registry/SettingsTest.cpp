// CDevice and CConduitInfo: their settings files, the Sync key and the device clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "brisvel/Error.h"
#include "common/DateClock.h"
#include "registry/CConduitInfoHost.h"
#include "registry/CDeviceHost.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

// Checks that a device and a conduit keep settings and sync times in separate files below one
// temporary folder, and that the device's clock moves with the PC's. Time comes from gNow: SetUp
// fixes it and installs TestClock, which returns it, so a test moves the clock by assigning gNow.
// TearDown passes a null clock so that the hook does not stay set for later tests.
Date gNow;
Date TestClock() {
    return gNow;
}

class SettingsTest : public testing::Test {
  protected:
    void SetUp() override {
        gNow = Date::FromParts(2026, 3, 1, 12, 0, 0);
        SetDateClock(TestClock);
        // Only Jane's folder is made here; the tests that use Bob depend on his being absent.
        std::filesystem::create_directories(dir_ / "MyApp/Jane");
        device_.DeviceName("Jane");
        device_.DeviceType(dtPC);
        device_.AppId("MyApp");
        device_.AppFolder(dir_ / "MyApp");
        info_.AppId("MyApp");
        info_.AppFolder(dir_ / "MyApp");
    }
    void TearDown() override { SetDateClock(nullptr); }

    test::TempDir dir_;
    CDeviceHost device_;
    CConduitInfoHost info_;
};

TEST_F(SettingsTest, FilePaths) {
    EXPECT_EQ(info_.StoreFileName(), dir_ / "MyApp/AppStore.ini");
    EXPECT_EQ(device_.StoreFileName(), dir_ / "MyApp/Jane/DeviceStore.ini");
    device_.DeviceName("../../x");  // a name from the device stays one folder inside the conduit's
    // Each slash becomes an underscore and the dots stay, so "../../x" gives the single name
    // ".._.._x".
    EXPECT_EQ(device_.StoreFileName(), dir_ / "MyApp/.._.._x/DeviceStore.ini");
}

TEST_F(SettingsTest, SyncTimeIsZeroBeforeAnyRunThenTheRunsEnd) {
    EXPECT_EQ(info_.SyncDateTime(), Date(0.0));
    EXPECT_EQ(device_.SyncDateTime(), Date(0.0));
    Date end = Date::FromParts(2026, 3, 1, 12, 30, 5);
    device_.SyncDateTime(end);
    info_.SyncDateTime(end);
    EXPECT_EQ(device_.SyncDateTime(), end);
    EXPECT_EQ(info_.SyncDateTime(), end);
    EXPECT_EQ(test::TempDir::ReadFile(info_.StoreFileName()),
              "[Brisvel]\r\nSync=2026-03-01 12:30:05\r\n");
}

TEST_F(SettingsTest, UnreadableSyncTextRaises) {
    // Text that is present but no date must raise; a zero date would look like a conduit that
    // never ran.
    info_.SaveSettings("Brisvel", "Sync", "not a date");
    EXPECT_THROW(info_.SyncDateTime(), Error);
}

TEST_F(SettingsTest, DeviceClockAdvancesWithThePcClock) {
    EXPECT_EQ(device_.DeviceDateTime(), gNow);  // no reading: the PC's time
    device_.DeviceDateTime(Date::FromParts(2020, 1, 1, 9, 0, 0));
    // The PC clock goes from 12:00 to 12:10, and those ten minutes are added to the reading of
    // 09:00.
    gNow = Date::FromParts(2026, 3, 1, 12, 10, 0);
    EXPECT_EQ(device_.DeviceDateTime().ToText(), "2020-01-01 09:10:00");
}

TEST_F(SettingsTest, TheTwoFilesDoNotShareKeys) {
    info_.SaveSettings("Opts", "Color", "blue");
    device_.SaveSettings("Opts", "Color", "red");
    // Section and key are found whatever their case.
    EXPECT_EQ(info_.GetSettings("opts", "color", "none"), "blue");
    EXPECT_EQ(device_.GetSettings("Opts", "Color", "none"), "red");
    EXPECT_EQ(device_.GetSettings("Opts", "Size", "none"), "none");
    CDeviceHost other;
    other.DeviceName("Bob");
    other.AppFolder(dir_ / "MyApp");
    EXPECT_EQ(other.GetSettings("Opts", "Color", "none"), "none");  // no folder for Bob: default
}

TEST_F(SettingsTest, TheFirstSaveMakesTheDevicesFolder) {
    CDeviceHost device;
    device.DeviceName("Bob");
    device.AppFolder(dir_ / "pc/elsewhere");  // a conduit's own PC folder, not made yet
    Date end = Date::FromParts(2026, 3, 1, 12, 30, 5);
    // Neither the application folder nor Bob's folder below it exists yet, so the save has to make
    // the whole path.
    device.SyncDateTime(end);
    device.SaveSettings("Opts", "Color", "red");
    EXPECT_EQ(device.SyncDateTime(), end);
    EXPECT_EQ(device.GetSettings("Opts", "Color", "none"), "red");

    // A file where the folder should be: the save fails naming the folder.
    test::TempDir::WriteFile(dir_ / "blocked", "");
    device.AppFolder(dir_ / "blocked");
    try {
        device.SaveSettings("Opts", "Color", "red");
        // Reached only when the save throws nothing; without it such a save would pass unnoticed.
        FAIL() << "saved below a file";
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find(dir_ / "blocked/Bob"), std::string::npos) << e.Description();
    }
}

}  // namespace
}  // namespace brisvel
