// The memo conduit in HotSyncs over the network with the built programs: brisvel-hotsync listen on
// loopback, brisvel-handheld on the other end playing a simulated handheld, one sync after
// another, several handhelds at once, and handhelds that break the sync in the ways a real one
// can; and brisvel-hotsync decode on recorded sessions, whole and damaged.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "handheld/HandheldSettings.h"
#include "handheld/SimulatedHandheld.h"
#include "integration/HotSyncMemoHome.h"
#include "platform/net/Socket.h"
#include "platform/paths/modUserName.h"
#include "support/NetSyncRecording.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

uint16_t FreePort() {
    return platform::TcpListener::Listen("127.0.0.1", 0).Port();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A Brisvel home with the memo conduit registered, a handheld folder of its user, and the
// listener and handhelds started on a free loopback port.
class NetSyncMemo : public HotSyncMemoHome {
  protected:
    void SetUp() override {
        HotSyncMemoHome::SetUp();
        port_ = FreePort();
    }

    // Serves `count` connections, letting a handheld go after `timeoutSeconds` of silence.
    RunningProgram StartListener(int count, int timeoutSeconds = 30) {
        return home_.Start({BRISVEL_HOTSYNC, "listen", "--address", "127.0.0.1", "--port",
                            std::to_string(port_), "--no-wakeup", "--count", std::to_string(count),
                            "--timeout", std::to_string(timeoutSeconds)},
                           Options(120));
    }
    std::vector<std::string> HandheldArgs(const std::string& folder,
                                          const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {BRISVEL_HANDHELD, "--connect",
                                         "127.0.0.1:" + std::to_string(port_), "--wait", "20"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder);
        return args;
    }
    RunResult Handheld(const std::vector<std::string>& extra = {}) {
        return home_.Run(HandheldArgs(handheld_, extra), Options());
    }
    // The listener, once it served all it was started for.
    RunResult Stop(RunningProgram& listener) {
        RunResult result = home_.Wait(listener);
        EXPECT_EQ(result.status, 0) << result.Describe();
        return result;
    }
    // The handheld's last-sync lines (time and PC) as the desktop wrote them.
    std::string LastSync() const {
        std::istringstream ini(TempDir::ReadFile(handheld_ + "/handheld.ini"));
        std::string line, lines;
        while (std::getline(ini, line))
            if (line.rfind("LastSync", 0) == 0) lines += line + "\n";
        return lines;
    }

    uint16_t port_ = 0;
};

TEST_F(NetSyncMemo, TwoWaySyncOverTcpThenTwentyInARow) {
    RunningProgram listener = StartListener(23);
    ExpectTwoWayCycle([this] { return Handheld(); }, "over TCP");
    if (HasFatalFailure()) return;

    // Twenty more, a new note on the PC before some of them.
    for (int i = 0; i < 20; ++i) {
        if (i % 5 == 1)
            home_.AddNote("pc " + std::to_string(i) + ".txt", "PC note " + std::to_string(i));
        RunResult run = Handheld();
        ASSERT_EQ(run.status, 0) << "sync " << i << ": " << run.Describe();
    }
    home_.ExpectWhole("after twenty more HotSyncs");
    const RunResult served = Stop(listener);
    EXPECT_EQ(Count(served.err, ": " + user_ + ": Brisvel HotSync:"), 23u) << served.err;
    EXPECT_EQ(Count(HotSyncLog(user_), "  20  Memo Pad notes"), 23u) << HotSyncLog(user_);
}

TEST_F(NetSyncMemo, FiveHandheldsConnectingAtOnceAreServedOneAfterAnotherEachWhole) {
    home_.AddPcNotes(4);
    RunningProgram listener = StartListener(5);
    platform::StartGate gate;
    std::vector<RunningProgram> handhelds;
    std::vector<std::string> folders;
    for (int i = 0; i < 5; ++i) {
        folders.push_back(home_.Root() + "/handheld" + std::to_string(i));
        RunOptions options = Options();
        options.gate = &gate;
        handhelds.push_back(home_.Start(
            HandheldArgs(folders.back(), {"--user", "Owner " + std::to_string(i)}), options));
    }
    gate.Open();
    for (int i = 0; i < 5; ++i) {
        RunResult run = home_.Wait(handhelds[i]);
        EXPECT_EQ(run.status, 0) << "handheld " << i << ": " << run.Describe();
    }
    const RunResult served = Stop(listener);
    for (int i = 0; i < 5; ++i) {
        const std::string user = "Owner " + std::to_string(i);
        EXPECT_EQ(Count(served.err, ": " + user + ": Brisvel HotSync: 0 files installed, 1 of 1"),
                  1u)
            << served.err;
        // Each log is one HotSync from start to end, nothing of another user's in it.
        const std::string log = HotSyncLog(user);
        EXPECT_EQ(Count(log, "HotSync started for " + user), 1u) << log;
        // Each handheld got every note, once.
        home_.UseHandheld(folders[i]);
        std::multiset<std::string> texts;
        for (const MemoRecord& record : home_.Records()) texts.insert(record.text);
        EXPECT_EQ(texts, home_.Expected()) << user;
    }
}

// The requests of a first memo sync: ReadSysInfo, ReadUserInfo, OpenConduit, GetSysDateTime,
// then the conduit's (OpenDB, CreateDB, WriteAppBlock, ResetRecordIndex, ReadRecord), then one
// WriteRecord per note.
constexpr int kFirstConduitRequest = 4;
constexpr int kFirstWriteRecord = 9;
constexpr int kManyNotes = 40;

// A handheld that breaks a sync: the listener logs it and serves the next one, the handheld's
// MemoDB stays readable and nothing on it is doubled, the PC's notes are all still there, no
// last-sync time is written, and the next clean sync makes both sides whole.
class NetSyncFault : public NetSyncMemo {
  protected:
    // `recordsWritten`: how many records the handheld holds after the broken sync.
    // Returns what the listener wrote.
    std::string ExpectBrokenSyncHarmless(const std::string& what, int notes,
                                         const std::vector<std::string>& fault, int recordsWritten,
                                         int listenTimeout) {
        SCOPED_TRACE(what);
        home_.AddPcNotes(notes);
        const std::string userInfo = LastSync();
        const auto notesBefore = home_.Notes();
        RunningProgram listener = StartListener(2, listenTimeout);
        RunResult broken = Handheld(fault);
        const bool goesOn = fault.size() > 1 && fault[1] == "wrong-function";
        EXPECT_EQ(broken.status, goesOn ? 0 : 1) << broken.Describe();

        std::set<std::string> seen;
        const bool reached = fs::exists(home_.Database());  // not when broken before the conduit
        for (const MemoRecord& record : reached ? home_.Records() : std::vector<MemoRecord>{}) {
            EXPECT_TRUE(seen.insert(record.text).second) << "doubled: " << record.text;
            EXPECT_EQ(home_.Expected().count(record.text), 1u) << "unknown: " << record.text;
        }
        EXPECT_EQ(home_.Notes(), notesBefore);
        EXPECT_EQ(seen.size(), static_cast<size_t>(recordsWritten)) << "the fault came elsewhere";
        if (!goesOn) {
            EXPECT_EQ(LastSync(), userInfo) << "a broken sync was taken as done";
        }

        RunResult clean = Handheld();
        EXPECT_EQ(clean.status, 0) << clean.Describe();
        home_.ExpectWhole("after the clean sync that follows");
        const RunResult served = Stop(listener);
        if (!goesOn) {
            EXPECT_NE(served.err.find("the HotSync ended early"), std::string::npos) << served.err;
        }
        // A conduit whose handheld went away was told so and ended by itself.
        const std::string log = HotSyncLog(user_);
        if (!goesOn && std::stoi(fault[3]) >= kFirstConduitRequest) {
            EXPECT_NE(log.find("the handheld went away during the conduit (its process: exit"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(Count(served.err, ": " + user_ + ": Brisvel HotSync:"), goesOn ? 2u : 1u)
            << served.err;
        return served.err;
    }
};

struct FaultCase {
    std::vector<std::string> fault;
    int recordsWritten = 0;  // by the broken sync
    int listenTimeout = 30;
    std::string reason{};  // what the listener says ended the sync
};

// A first sync of many notes broken by the handheld at several points, a disconnect at points
// spread over the WriteRecords (the long share tries each of them).
std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases = {
        {{"--fault", "stall", "--after", "8"}, 0, 2, "sent nothing for 2 seconds"},
        // Refused for its length at once, not waited for.
        {{"--fault", "huge-length", "--after", "9"}, 0, 30, "payload length 4294967295"},
        {{"--fault", "wrong-function", "--after", "20"}, kManyNotes},
        {{"--fault", "garbage", "--after", "0"}, 0, 30, "NetSync datagram: "},
        {{"--fault", "garbage", "--after", "12"}, 12 - kFirstWriteRecord, 30, "NetSync datagram: "},
    };
    const int points = FullShare() ? kManyNotes : 10;
    for (int i = 0; i < points; ++i) {
        const int after = kFirstWriteRecord + kManyNotes * i / points + 1;
        cases.push_back({{"--fault", "disconnect", "--after", std::to_string(after)},
                         after - kFirstWriteRecord});
    }
    return cases;
}

void PrintTo(const FaultCase& c, std::ostream* out) {
    for (const std::string& arg : c.fault) *out << arg << " ";
}

class NetSyncFaults : public NetSyncFault, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NetSyncFaults, EndOnlyTheirSyncAndLeaveEverythingWhole) {
    const FaultCase& c = GetParam();
    const std::string listened =
        ExpectBrokenSyncHarmless(c.fault[1] + " after " + c.fault[3], kManyNotes, c.fault,
                                 c.recordsWritten, c.listenTimeout);
    EXPECT_NE(listened.find(c.reason), std::string::npos) << c.reason << "\n" << listened;
}

INSTANTIATE_TEST_SUITE_P(Handheld, NetSyncFaults, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string name = info.param.fault[1] + "_" + info.param.fault[3];
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST_F(NetSyncMemo, WrongFaultAndTimeOutOptionsAnswer64) {
    const std::string desktop = "127.0.0.1:" + std::to_string(port_);
    const std::vector<std::vector<std::string>> cases = {
        {BRISVEL_HANDHELD, "--connect", desktop, "--fault", "explode", "--after", "3", handheld_},
        {BRISVEL_HANDHELD, "--connect", desktop, "--fault", "stall", handheld_},
        {BRISVEL_HANDHELD, "--connect", desktop, "--after", "3", handheld_},
        {BRISVEL_HANDHELD, "--connect", desktop, "--fault", "stall", "--after", "-1", handheld_},
        {BRISVEL_HOTSYNC, "listen", "--port", std::to_string(port_), "--timeout", "0"},
        {BRISVEL_HOTSYNC, "listen", "--port", std::to_string(port_), "--timeout", "soon"},
    };
    for (const std::vector<std::string>& args : cases) {
        const RunResult run = home_.Run(args, Options(10));
        EXPECT_EQ(run.status, 64) << args[3] << " " << args[4] << ": " << run.Describe();
    }
}

// brisvel-hotsync decode, on the recordings beside the repository and on damaged copies.
class NetSyncDecode : public ::testing::Test {
  protected:
    RunResult Decode(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BRISVEL_HOTSYNC, "decode"};
        argv.insert(argv.end(), args.begin(), args.end());
        return home_.Run(argv);
    }
    MemoHome home_;
};

TEST_F(NetSyncDecode, EveryRecordingDecodesWholeAndAsJson) {
    const auto recordings = NetSyncRecordings();
    if (recordings.empty()) GTEST_SKIP() << "no recorded sessions beside the repository";
    for (const std::string& path : recordings) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{path}, std::vector<std::string>{"--json", path}}) {
            const RunResult run = Decode(args);
            EXPECT_EQ(run.status, 0) << args.front() << " " << path << ": " << run.Describe();
            EXPECT_EQ(run.out.find("CANNOT DECODE"), std::string::npos) << path;
            EXPECT_EQ(run.out.find("\"problem\""), std::string::npos) << path;
        }
    }
    const std::string memo = NetSyncRecording("read-memo-test.net.json");
    if (memo.empty()) GTEST_SKIP() << "read-memo-test.net.json is absent";
    const RunResult run = Decode({"--json", memo});
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    ASSERT_TRUE(json.isArray()) << error.errorString().toStdString() << "\n" << run.out;
    bool openedMemos = false, readHello = false, handshake = false;
    for (const QJsonValue& value : json.array()) {
        const QJsonObject message = value.toObject();
        for (const char* key : {"dir", "xid", "function", "error", "args"})
            EXPECT_TRUE(message.contains(key)) << key << " missing";
        const QString dir = message["dir"].toString();
        EXPECT_TRUE(dir == "desktop" || dir == "handheld") << dir.toStdString();
        const QString function = message["function"].toString();
        const QString args = QString::fromUtf8(QJsonDocument(message["args"].toObject()).toJson());
        handshake = handshake || function == "handshake";
        openedMemos = openedMemos || (function == "OpenDB" && args.contains("MemoDB"));
        readHello = readHello || (dir == "handheld" && args.contains("Hello, world!"));
    }
    EXPECT_TRUE(handshake && openedMemos && readHello) << run.out;
}

TEST_F(NetSyncDecode, ADamagedRecordingExits2NamingTheOffset) {
    const std::string memo = NetSyncRecording("read-memo-test.net.json");
    if (memo.empty()) GTEST_SKIP() << "read-memo-test.net.json is absent";
    const std::string text = TempDir::ReadFile(memo);
    // The hex of the longest chunk: cut in half, and replaced by random bytes.
    const std::regex data("\"data\": \"([0-9a-f]+)\"");
    std::string longest;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), data);
         it != std::sregex_iterator(); ++it)
        if ((*it)[1].length() > static_cast<long>(longest.size())) longest = (*it)[1].str();
    ASSERT_GT(longest.size(), 40u);
    std::mt19937 random(5);
    std::string noise;
    for (size_t i = 0; i < longest.size(); ++i) noise += "0123456789abcdef"[random() % 16];
    const size_t at = text.find(longest);
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"the file cut off", text.substr(0, text.size() / 2)},
        {"a chunk cut in half", text.substr(0, at) + longest.substr(0, longest.size() / 2) +
                                    text.substr(at + longest.size())},
        {"a chunk of random bytes", text.substr(0, at) + noise + text.substr(at + longest.size())},
    };
    for (const Case& c : cases) {
        const std::string path = home_.Root() + "/damaged.net.json";
        TempDir::WriteFile(path, c.text);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{path}, std::vector<std::string>{"--json", path}}) {
            const RunResult run = Decode(args);
            EXPECT_EQ(run.status, 2) << c.name << " " << args.front() << ": " << run.Describe();
            EXPECT_NE((run.out + run.err).find("offset"), std::string::npos) << c.name << ":\n"
                                                                             << run.out << run.err;
        }
    }
}

}  // namespace
}  // namespace brisvel::test
