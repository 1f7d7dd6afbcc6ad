// brisvel-handheld: plays a handheld on the wire for tests and trials. The simulated handheld of
// a folder (its PDB and PRC files, its user in handheld.ini) connects to a desktop's NetSync port
// and syncs as a handheld does: the handshake, then every DLP request answered until EndOfSync.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "brisvel/Error.h"
#include "handheld/SimulatedHandheld.h"
#include "netsync/NetSyncDevice.h"
#include "platform/net/Socket.h"

namespace {

using namespace brisvel;
using namespace std::chrono_literals;

// Parses a command line and then gives a simulated handheld a user, runs one sync with a desktop
// over TCP, or does both in that order. Parsing fills one options structure, and the checks that
// need several options together run only after the last argument. A wrong command line returns 64
// directly, while failures during the work travel as exceptions to main, which prints them and
// returns 1. Status 0 therefore means that nothing threw.
constexpr int kExitUsage = 64;

const char* const kUsage =
    "Usage: brisvel-handheld --connect HOST:PORT [--user NAME] [--wait SECONDS]\n"
    "                        [--fault KIND --after N] FOLDER\n"
    "       brisvel-handheld --user NAME FOLDER\n"
    "       brisvel-handheld --help | --version\n"
    "\n"
    "Plays the handheld kept in FOLDER (its databases as PDB and PRC files, its user, clock and\n"
    "versions in handheld.ini) in one HotSync over the network with the desktop at HOST:PORT.\n"
    "  --user NAME     gives the handheld that user first (making FOLDER when it is missing);\n"
    "                  without --connect it only does that\n"
    "  --wait SECONDS  keeps trying to connect for that long while nobody listens (default 5)\n"
    "\n"
    "For testing the desktop only: --fault KIND --after N makes the handheld misbehave once it\n"
    "has answered N DLP requests. KIND is one of\n"
    "  disconnect      close the connection\n"
    "  stall           stop answering and keep the connection open until the desktop closes it\n"
    "  huge-length     answer with a datagram header announcing 4 GiB\n"
    "  wrong-function  answer the next request under another function's id, then go on\n"
    "  garbage         answer with random bytes\n"
    "\n"
    "Exit status: 0 the sync ended with EndOfSync, 1 it did not (the reason on standard error;\n"
    "so after every fault but wrong-function),\n"
    "64 wrong usage.\n";

int Usage(const std::string& problem) {
    std::cerr << "brisvel-handheld: " << problem << "\n" << kUsage;
    return kExitUsage;
}

// The flags tell an option that was given from one left at its default, which the value alone
// cannot: --user may carry an empty name, and --after may be 0.
struct Options {
    platform::Endpoint desktop;
    std::string folder, user;
    bool haveUser = false;
    int waitSeconds = 5;
    netsync::DeviceFault fault;
    bool haveAfter = false;
};

// A count of up to 9 digits.
bool ParseCount(const std::string& text, int& count) {
    // Nine digits at most reach 999999999, which fits an int, so stoi cannot throw here. Signs and
    // spaces are refused, and on failure the count keeps its old value.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    count = std::stoi(text);
    return true;
}

// The connection, tried again while the desktop refuses it, up to the wait.
platform::TcpStream Connect(const Options& options) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.waitSeconds);
    for (;;) {
        try {
            // Each attempt has its own limit of five seconds, so the total can run past the wait
            // by about one attempt.
            return platform::TcpStream::Connect(options.desktop, 5000ms);
        } catch (const Error&) {
            // The deadline is checked only after a failure, so even --wait 0 tries once. Any Error
            // leads to another try, and the last one is rethrown unchanged to give the reason.
            if (std::chrono::steady_clock::now() >= deadline) throw;
            std::this_thread::sleep_for(100ms);
        }
    }
}

int Sync(const Options& options) {
    // The user has to be written before the device is built from the same folder, which may not
    // exist until then.
    if (options.haveUser) handheld::SimulatedHandheld::Prepare(options.folder, options.user, 0);
    handheld::SimulatedHandheld device(options.folder);
    platform::TcpStream stream = Connect(options);
    netsync::NetSyncConnection connection(stream);
    // Returns the number of requests answered. An exception from here skips the message and the 0
    // below and ends in status 1.
    const int answered = netsync::NetSyncDevice(connection, device, options.fault).Serve();
    std::cerr << "brisvel-handheld: synced with " << options.desktop.Text() << ": " << answered
              << " requests answered\n";
    return 0;
}

int Run(const std::vector<std::string>& args) {
    // The comma operator prints first and then yields 0 as the return value.
    if (args.size() == 1 && args[0] == "--help") return std::cout << kUsage, 0;
    if (args.size() == 1 && args[0] == "--version")
        return std::cout << "brisvel-handheld " BRISVEL_VERSION "\n", 0;
    Options options;
    bool haveDesktop = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that stands last without its value fails this test, falls through the chain
        // and is reported as an unexpected argument.
        const bool hasValue = i + 1 < args.size();
        std::string why;
        if (arg == "--connect" && hasValue) {
            if (!platform::ParseEndpoint(args[++i], options.desktop, why)) return Usage(why);
            haveDesktop = true;
        } else if (arg == "--user" && hasValue) {
            options.user = args[++i];
            options.haveUser = true;
        } else if (arg == "--wait" && hasValue) {
            const std::string& text = args[++i];
            // Four digits limit the wait to 9999 seconds.
            if (text.size() > 4 || !ParseCount(text, options.waitSeconds))
                return Usage("'" + text + "' is not a number of seconds");
        } else if (arg == "--fault" && hasValue) {
            // The index has already moved on to the value, so the message below quotes the value
            // and not the option.
            if (!netsync::ParseFaultKind(args[++i], options.fault.kind))
                return Usage("'" + args[i] + "' is not a fault brisvel-handheld knows");
        } else if (arg == "--after" && hasValue) {
            if (!ParseCount(args[++i], options.fault.after))
                return Usage("'" + args[i] + "' is not a number of requests");
            options.haveAfter = true;
        } else if (arg.rfind("--", 0) == 0 || !options.folder.empty()) {
            return Usage("unexpected argument " + arg);
        } else {
            options.folder = arg;
        }
    }
    if (options.folder.empty()) return Usage("the handheld's FOLDER is needed");
    // True when just one of the two was given: a fault needs to know when to start, and a count
    // means nothing without a fault.
    if (options.haveAfter != (options.fault.kind != netsync::DeviceFault::kNone))
        return Usage("--fault and --after go together");
    // A user without a desktop is a complete job of its own: the folder is prepared and nothing
    // connects.
    if (!haveDesktop && options.haveUser) {
        handheld::SimulatedHandheld::Prepare(options.folder, options.user, 0);
        std::cout << "brisvel-handheld: the handheld in " << options.folder << " belongs to "
                  << options.user << "\n";
        return 0;
    }
    if (!haveDesktop) return Usage("--connect HOST:PORT is needed");
    return Sync(options);
}

}  // namespace

// Skips the program name, so the first real argument has index 0.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const brisvel::Error& e) {
        std::cerr << "brisvel-handheld: " << brisvel::Describe(e) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "brisvel-handheld: " << e.what() << "\n";
    }
    return 1;
}
