// A Brisvel home with one stand-in device folder attached and connected, and small helpers over
// the device interface for the tests of files and of the connection.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/RapiDevice.h"
#include "support/TempDir.h"

namespace brisvel::rapi::test {

class RapiFixture : public ::testing::Test {
  protected:
    RapiFixture() {
        std::filesystem::create_directories(device_);
        std::filesystem::create_directories(RapiDevice::SideFolder(device_));
        AttachDevice(device_);
        SetConnectWait(std::chrono::milliseconds(2000));
    }
    ~RapiFixture() override {
        CeRapiUninit();
        SetConnectWait(std::chrono::milliseconds(-1));
    }

    // Writes the device's settings file, which the next connection reads.
    void Settings(const std::string& lines) {
        brisvel::test::TempDir::WriteFile(RapiDevice::SideFolder(device_) + "/settings.ini", lines);
    }
    void Connect() {
        RAPIINIT init{sizeof(RAPIINIT), 0, 0};
        ASSERT_EQ(CeRapiInitEx(&init), S_OK);
        ASSERT_EQ(WaitForRapiEvent(init.heRapiInit, 1000), WAIT_OBJECT_0);
        ASSERT_EQ(init.hrRapiInit, S_OK);
    }

    HANDLE Open(std::u16string_view name, uint32_t disposition,
                uint32_t access = GENERIC_READ | GENERIC_WRITE) {
        return CeCreateFile(name, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, 0);
    }
    static bool Write(HANDLE file, std::string_view bytes) {
        uint32_t done = 0;
        return CeWriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &done,
                           nullptr) &&
               done == bytes.size();
    }
    static std::string Read(HANDLE file, uint32_t count) {
        std::string bytes(count, '\0');
        uint32_t done = 0;
        if (!CeReadFile(file, bytes.data(), count, &done, nullptr)) return "<failed>";
        bytes.resize(done);
        return bytes;
    }
    // A file of the device folder, by its PC path below the folder.
    std::string Pc(const std::string& below) const { return device_ + "/" + below; }

    brisvel::test::TempDir home_;
    brisvel::test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    std::string device_ = home_ / "ppc";
};

}  // namespace brisvel::rapi::test
