// Requests cut short or with a byte changed, made from every desktop request of a recorded sync:
// the simulated handheld answers each with a message that decodes, never with a raise, and its
// files stay readable.
#include <filesystem>

#include "HandheldFixture.h"
#include "handheld/HandheldDatabase.h"
#include "support/NetSyncRecording.h"

namespace brisvel::handheld::test {
namespace {

namespace fs = std::filesystem;

// Sends damaged forms of recorded requests to one handheld that lives through the whole session,
// then loads the database files it leaves behind. Expect checks the form of an answer and not its
// error code, since a damaged request may still be a valid one.
class MutationsTest : public HandheldTest {
  protected:
    void Expect(const dlp::Bytes& request, const std::string& what) {
        dlp::Bytes answer;
        ASSERT_NO_THROW(answer = Device().Exchange(request)) << what;
        dlp::Response r;
        ASSERT_NO_THROW(r = dlp::DecodeResponse(answer)) << what;
        if (!request.empty()) {
            // The answer carries the function number without the top bit: a first byte changed
            // from 0x2F to 0xAF must still be answered as 0x2F.
            EXPECT_EQ(r.function, request[0] & 0x7F) << what;
        }
    }
};

TEST_F(MutationsTest, CutAndChangedRequestsGetAnAnswer) {
    const std::string path = brisvel::test::NetSyncRecording("sync-db-test.net.json");
    if (path.empty()) GTEST_SKIP() << "recording not found";
    Close(Create("MemoDB", 0, 0x44415441, 0x6D656D6F));
    size_t n = 0;
    for (const auto& call : brisvel::test::LoadRecordedSession(path)) {
        const dlp::Bytes& request = call.request;
        const std::string what = "call " + std::to_string(n++);
        // Cuts run from the empty request to one byte short of the whole.
        for (size_t cut = 0; cut < request.size(); ++cut)
            Expect(dlp::Bytes(request.begin(), request.begin() + cut),
                   what + " cut at " + std::to_string(cut));
        for (size_t at = 0; at < std::min<size_t>(request.size(), 12); ++at) {
            // XOR with a value other than zero changes the byte for certain: 0x20 becomes 0x21,
            // 0xA0 and 0xDF.
            for (uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                dlp::Bytes changed = request;
                changed[at] ^= change;
                Expect(changed, what + " byte " + std::to_string(at));
            }
        }
        Expect(request, what);
    }
    // A new handheld must also be able to start on what the damaged requests left in the folder.
    Restart();
    for (const auto& e : fs::directory_iterator(Device().Folder())) {
        if (e.path().extension() != ".pdb" && e.path().extension() != ".prc") continue;
        HandheldDatabase db;
        std::string error;
        EXPECT_TRUE(LoadHandheldDatabase(e.path().string(), db, error)) << error;
    }
}

}  // namespace
}  // namespace brisvel::handheld::test
