// A simulated handheld on a temporary folder for one test, with typed calls: each sends the
// request through the byte form, as a desktop would, and gives back the answer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dlp/Dlp.h"
#include "dlp/DlpFunctions.h"
#include "handheld/SimulatedHandheld.h"
#include "support/TempDir.h"

namespace brisvel::handheld::test {

// Gives the handheld tests a device over a temporary folder and helpers that build and send
// requests. Requests go out through Call, which Ok, Ok0 and Error share: the first two record a
// test failure on an error code, the last returns the code for the test to judge. Create and Open
// return the handle that the record helpers need. State kept on disk outlives Restart, while open
// handles belong to the device object that gave them.
inline dlp::Bytes Text(const std::string& text) {
    return dlp::Bytes(text.begin(), text.end());
}

class HandheldTest : public ::testing::Test {
  public:
    HandheldTest() { Restart(); }

    // A new handheld over the same folder, as after the device was switched off and on.
    void Restart() {
        // The old handheld is destroyed first, so two are not alive over the same folder. If the
        // constructor below raises, the pointer stays null and Device() must not be used.
        device_.reset();
        device_ = std::make_unique<SimulatedHandheld>(dir_.Path());
    }
    SimulatedHandheld& Device() { return *device_; }
    std::string PathOf(const std::string& name) const { return dir_ / name; }

    dlp::Response Call(const dlp::Request& request) {
        return dlp::DecodeResponse(device_->Exchange(dlp::Encode(request)));
    }
    // The answer of a call that must succeed, in its typed form.
    template <typename T>
    T Ok(const dlp::Request& request) {
        const dlp::Response r = Call(request);
        EXPECT_EQ(r.error, dlp::kErrNone) << dlp::FunctionName(request.function) << ": "
                                          << dlp::ErrorName(r.error) << " " << device_->LastError();
        // A failed call still returns a value-initialised answer, for example handle 0, and the
        // test runs on after the recorded failure.
        T answer{};
        if (r.error == dlp::kErrNone) dlp::FromResponse(r, answer);
        return answer;
    }
    void Ok0(const dlp::Request& request) {
        const dlp::Response r = Call(request);
        EXPECT_EQ(r.error, dlp::kErrNone) << dlp::FunctionName(request.function) << ": "
                                          << dlp::ErrorName(r.error) << " " << device_->LastError();
    }
    uint16_t Error(const dlp::Request& request) { return Call(request).error; }

    uint8_t Create(const std::string& name, uint16_t flags = 0, uint32_t type = 0x44415441,
                   uint32_t creator = 0x74657374) {
        dlp::CreateDBRequest r;
        r.name = name;
        r.flags = flags;
        r.type = type;
        r.creator = creator;
        return Ok<dlp::HandleArg>(dlp::ToRequest(r)).handle;
    }
    uint8_t Open(const std::string& name, uint8_t mode = dlp::kOpenRead | dlp::kOpenWrite) {
        dlp::OpenDBRequest r;
        r.name = name;
        r.mode = mode;
        return Ok<dlp::HandleArg>(dlp::ToRequest(r)).handle;
    }
    void Close(uint8_t handle) { Ok0(dlp::ToRequest(dlp::CloseDBRequest{handle, false})); }
    // With id 0 the handheld makes the id; otherwise the given one is used. The returned id is the
    // one in the answer.
    uint32_t Write(uint8_t handle, uint32_t id, const std::string& data, uint8_t flags = 0,
                   uint8_t category = 0) {
        dlp::WriteRecordRequest r;
        r.handle = handle;
        r.id = id;
        r.recordFlags = flags;
        r.category = category;
        r.data = Text(data);
        return Ok<dlp::RecordIdArg>(dlp::ToRequest(r)).id;
    }
    // Builds the request without sending it, so a test can pass it to Ok or to Error.
    dlp::Request ReadById(uint8_t handle, uint32_t id) {
        dlp::ReadRecordRequest r;
        r.handle = handle;
        r.id = id;
        return dlp::ToRequest(r);
    }
    dlp::Request ReadByIndex(uint8_t handle, uint16_t index) {
        dlp::ReadRecordRequest r;
        r.byIndex = true;
        r.handle = handle;
        r.index = index;
        return dlp::ToRequest(r);
    }
    dlp::Request OnHandle(uint8_t function, uint8_t handle) {
        return dlp::ToRequest(function, dlp::HandleArg{handle});
    }

  private:
    // Declared before the device, so it is destroyed after it and the folder outlives the
    // handheld.
    brisvel::test::TempDir dir_;
    std::unique_ptr<SimulatedHandheld> device_;
};

}  // namespace brisvel::handheld::test
