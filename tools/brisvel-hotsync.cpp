// brisvel-hotsync: the HotSync manager of this PC. It keeps the conduit registrations and the
// HotSync users, queues Palm files for a user's next HotSync, and runs a HotSync with a handheld:
// the queued files installed, then each conduit registered with Brisvel's class run in its own
// component process (brisvel -Embedding) whose DLP requests it relays to the handheld.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "brisvel/Error.h"
#include "common/Text.h"
#include "dlp/Dlp.h"
#include "handheld/SimulatedHandheld.h"
#include "hotsync/HotSyncListener.h"
#include "hotsync/HotSyncSession.h"
#include "netsync/SessionDecode.h"
#include "pdsync/PDConduitManager.h"
#include "pdsync/PDInstall.h"
#include "pdsync/PDUserData.h"
#include "platform/paths/Paths.h"

namespace {

using namespace brisvel;
using namespace brisvel::pdsync;

// Maps a command line to one operation: changing or listing the HotSync registrations and users,
// queuing a file, running syncs, or decoding a recorded one. The first argument picks the command;
// the simple ones are matched together with their argument count, while sync, listen and decode
// check their own arguments. Sync and listen start from registry settings, which options override,
// and both build the session settings that name the conduit program. Each command returns its exit
// status, and an exception it does not handle reaches main and becomes status 1.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Kept apart from a plain failure so that a script can tell a recording with bad content from a
// file that could not be read.
constexpr int kExitUndecodable = 2;
constexpr int kExitUsage = 64;  // as every Brisvel tool answers wrong usage

constexpr const char* kUsage =
    "Usage: brisvel-hotsync install | uninstall | status\n"
    "       brisvel-hotsync users | adduser NAME\n"
    "       brisvel-hotsync conduits | register CREATOR CLASS [NAME [TYPE]] | unregister CREATOR\n"
    "       brisvel-hotsync queue USER FILE\n"
    "       brisvel-hotsync sync --handheld FOLDER [--conduit-timeout MILLISECONDS]\n"
    "       brisvel-hotsync listen [--address ADDRESS] [--port PORT] [--wakeup | --no-wakeup]\n"
    "                              [--count N] [--timeout SECONDS]\n"
    "                              [--conduit-timeout MILLISECONDS]\n"
    "       brisvel-hotsync decode [--json] FILE\n"
    "       brisvel-hotsync --help | --version\n"
    "\n"
    "The HotSync manager: conduit registrations and users live in the registry store under\n"
    "HKEY_CURRENT_USER\\Software\\Brisvel\\HotSync, each user's files in <Brisvel "
    "home>/HotSync/USER/.\n"
    "\n"
    "  install     make HotSync installed on this PC (records this program's path)\n"
    "  uninstall   make it not installed and remove every conduit registration\n"
    "  status      say whether HotSync is installed\n"
    "  users       list the HotSync users: id and name\n"
    "  adduser     add a HotSync user (a handheld with that user name syncs as that user)\n"
    "  conduits    list the registrations: creator, COM client class, priority, title\n"
    "  register    register CLASS as the conduit for the four-character CREATOR id (Brisvel's\n"
    "              conduits use Brisvel.cPalmSync), titled NAME; TYPE is the database type it\n"
    "              creates (default DATA)\n"
    "  unregister  remove the registration for CREATOR\n"
    "  queue       queue a PDB or PRC file to be installed at USER's next HotSync\n"
    "  sync        run a HotSync with the simulated handheld in FOLDER; each conduit's component\n"
    "              program is $BRISVEL_PROGRAM, else brisvel beside this program (in a build\n"
    "              tree app/brisvel), started with -Embedding; one that says nothing for the\n"
    "              time-out (default 600000 ms, or the DWORD ConduitTimeout under the key\n"
    "              above) is ended and counts as failed\n"
    "  listen      serve handhelds that HotSync over the network (NetSync) until Ctrl-C or\n"
    "              SIGTERM, which end it after the sync under way: each connection is one\n"
    "              HotSync as with sync, and a handheld user this PC does not know is added.\n"
    "              ADDRESS (the text ListenAddress under the key above, else 127.0.0.1: this\n"
    "              PC alone; 0.0.0.0 opens it to the network) and PORT (the DWORD ListenPort,\n"
    "              else 14238); UDP wakeups on 14237 are answered when listening beyond\n"
    "              loopback, or with --wakeup; --count stops after N connections; a handheld\n"
    "              that sends nothing for --timeout seconds (default 30) is let go\n"
    "  decode      print a recorded session (a JSON list of reads and writes) as its DLP\n"
    "              conversation, one line per message, or as JSON with --json\n"
    "\n"
    "Exit status: 0 done, 1 failed (for sync: a file or conduit failed, or the handheld's user\n"
    "is not a HotSync user here), 2 (decode) something in the file does not decode, 64 wrong\n"
    "usage.\n";

// Returns the status instead of exiting, so a caller can report and leave in one statement.
// Everything goes to standard error, leaving standard output for results.
int Usage(const std::string& complaint) {
    fprintf(stderr, "brisvel-hotsync: %s\n%s", complaint.c_str(), kUsage);
    return kExitUsage;
}

// For failures without the usage text: the command line was understood, but the work did not
// succeed.
int Failed(const std::string& what) {
    fprintf(stderr, "brisvel-hotsync: %s\n", what.c_str());
    return kExitFailed;
}

int Install() {
    // The path of the running program is what gets recorded, so a program moved afterwards has to
    // be installed again to refresh it.
    HotSyncRegistry().Install(platform::ExecutablePath());
    printf("HotSync installed\n");
    return kExitOk;
}

int Uninstall() {
    HotSyncRegistry().Uninstall();
    printf("HotSync uninstalled\n");
    return kExitOk;
}

int Status() {
    printf("%s\n",
           HotSyncRegistry().Installed() ? "HotSync is installed" : "HotSync is not installed");
    return kExitOk;
}

// One user a line, id and name split by a tab. Ids are signed in the interface but printed
// unsigned, so -2 would appear as 4294967294, the same form that adding a user prints.
int Users() {
    const PDUserData users;
    for (int32_t id : users.GetUserIDs())
        printf("%u\t%s\n", static_cast<uint32_t>(id), users.GetUserName(id).c_str());
    return kExitOk;
}

int AddUser(const std::string& name) {
    // The id is chosen by the user store, not by the caller, and printed because it is new
    // information to the person.
    const int32_t id = PDUserData().AddUser(name);
    printf("added %s with user id %u\n", name.c_str(), static_cast<uint32_t>(id));
    return kExitOk;
}

int Conduits() {
    // The temporary manager may end before the loop body runs, so this relies on Conduits()
    // returning its list by value or otherwise independent of the manager.
    for (const PDConduitInfo& info : PDConduitManager().Conduits())
        printf("%s\t%s\t%d\t%s\n", PDUtility::CodeToText(info.CreatorID()).c_str(),
               info.COMClient().c_str(), info.Priority(), info.Title().c_str());
    return kExitOk;
}

// Shared by register and unregister so that both refuse the same texts. The number 0 stands for a
// text that is no creator id, and it must not get through to the manager as a real key.
int32_t CreatorNumber(const PDConduitManager& manager, const std::string& creator) {
    const int32_t number = manager.GetCreatorIDFromString(creator);
    if (number == 0)
        Raise(errInvalidCall, "brisvel-hotsync",
              "\"" + creator + "\" is not a creator id (four characters)");
    return number;
}

// Index 0 holds the command itself, 1 the creator and 2 the class. The caller has already made
// sure of three to five entries, which is why those two are read without a check.
int Register(const std::vector<std::string>& args) {
    const PDConduitManager manager;
    PDConduitInfo info;
    info.COMClient(args[2]);
    info.CreatorID(CreatorNumber(manager, args[1]));
    info.Folder("");
    info.Database("");
    // An omitted type or title is passed on as empty text. The title comes before the type on the
    // command line, so a type can only be given together with a title.
    info.DatabaseType(args.size() > 4 ? args[4] : "");
    info.Title(args.size() > 3 ? args[3] : "");
    info.Priority(2);
    manager.RegisterConduit(info);
    // Comes after the registration, so no notice goes out when registering throws.
    PDHotSyncNotify().Notify();
    printf("registered %s for %s\n", args[2].c_str(), args[1].c_str());
    return kExitOk;
}

int Unregister(const std::string& creator) {
    const PDConduitManager manager;
    // The creator is checked while the argument is built, so a malformed id stops here with
    // nothing removed and no notice sent.
    manager.UnregisterConduit(CreatorNumber(manager, creator));
    PDHotSyncNotify().Notify();
    printf("unregistered %s\n", creator.c_str());
    return kExitOk;
}

int Queue(const std::string& user, const std::string& file) {
    const int32_t id = PDUserData().GetUserID(user);
    // Id 0 means the name is not known. Stopping here keeps the file from being queued under an id
    // that belongs to nobody.
    if (id == 0) return Failed("no HotSync user is named \"" + user + "\"");
    PDInstall().InstallFile(id, file);
    printf("queued %s for %s\n", file.c_str(), user.c_str());
    return kExitOk;
}

// A missing value, one that is not a DWORD and 0 all lead to the ten-minute default. Zero is
// refused because it would leave a conduit no time at all. The stored number is in milliseconds:
// 30000 means half a minute.
std::chrono::milliseconds RegistryTimeout() {
    platform::RegValue value;
    uint32_t ms = 0;
    if (HotSyncRegistry().Store().QueryValue(kHotSyncRoot, kHotSyncKey, "ConduitTimeout", value) ==
            platform::ERROR_SUCCESS &&
        platform::RegDataDword(value.Data, ms) && ms > 0)
        return std::chrono::milliseconds(ms);
    return std::chrono::minutes(10);
}

// $BRISVEL_PROGRAM, else brisvel beside this program (an installation), else where a build
// tree puts it.
std::string ConduitProgram() {
    const char* program = std::getenv("BRISVEL_PROGRAM");
    // A variable that is set but empty counts as unset.
    if (program && *program) return program;
    const std::string beside = platform::ExecutableFolder() + "/brisvel";
    const std::string built = platform::ExecutableFolder() + "/../app/brisvel";
    // The build tree's program is used only when the one beside this program is not executable and
    // the other is. If neither can be run, the path beside this program is returned, so that is
    // the one a later failure concerns.
    if (access(beside.c_str(), X_OK) != 0 && access(built.c_str(), X_OK) == 0) return built;
    return beside;
}

// Unlike listening, this leaves the setting for adding unknown users untouched, so the handheld's
// user is expected to exist already.
int Sync(const std::string& folder, std::chrono::milliseconds timeout) {
    handheld::SimulatedHandheld device(folder);
    hotsync::SessionSettings settings;
    settings.conduitCommand = {ConduitProgram(), "-Embedding"};
    settings.conduitTimeout = timeout;
    settings.pcId = hotsync::HotSyncSession::ThisPcId();
    const hotsync::SessionOutcome outcome = hotsync::HotSyncSession(device, settings).Run();
    // A problem here means the session did no work, so there is no log to show. Otherwise the log
    // is printed even when a file or conduit failed, and only the exit status tells the
    // difference.
    if (!outcome.problem.empty()) return Failed("nothing synchronized: " + outcome.problem);
    fputs(outcome.log.Text().c_str(), stdout);
    return outcome.succeeded ? kExitOk : kExitFailed;
}

int SyncCommand(const std::vector<std::string>& args) {
    std::string folder;
    std::chrono::milliseconds timeout = RegistryTimeout();
    // Options come strictly in pairs, starting after the command, hence the step of two. An option
    // given twice keeps its last value.
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(args[i] + " needs a value");
        int64_t ms = 0;
        if (args[i] == "--handheld")
            folder = args[i + 1];
        else if (args[i] == "--conduit-timeout" && ParseInteger(args[i + 1], ms) && ms > 0)
            timeout = std::chrono::milliseconds(ms);
        else
            return Usage("sync: unknown or wrong option \"" + args[i] + "\"");
    }
    if (folder.empty()) return Usage("sync needs --handheld FOLDER");
    return Sync(folder, timeout);
}

// ---- listen -------------------------------------------------------------------------------

std::atomic<bool> gStop{false};

// Only stores the flag, because little else may be done inside a signal handler; printing,
// allocating or closing the listener here could deadlock or corrupt state.
void StopAfterThisSync(int) {
    gStop.store(true);
}

// The text value `name` under the HotSync key, or fallback.
std::string RegistryText(const char* name, const std::string& fallback) {
    platform::RegValue value;
    if (HotSyncRegistry().Store().QueryValue(kHotSyncRoot, kHotSyncKey, name, value) ==
        platform::ERROR_SUCCESS) {
        const std::string text = platform::RegDataText(value.Data);
        // An empty stored text counts as missing, so it cannot blank out the fallback.
        if (!text.empty()) return text;
    }
    return fallback;
}

// The range is checked before the value is narrowed to 16 bits; otherwise 70000 would silently
// turn into port 4464. Zero and anything too large give the standard port instead.
uint16_t RegistryPort() {
    platform::RegValue value;
    uint32_t port = 0;
    if (HotSyncRegistry().Store().QueryValue(kHotSyncRoot, kHotSyncKey, "ListenPort", value) ==
            platform::ERROR_SUCCESS &&
        platform::RegDataDword(value.Data, port) && port > 0 && port <= 65535)
        return static_cast<uint16_t>(port);
    return netsync::kNetSyncPort;
}

int Listen(hotsync::ListenSettings listen, std::chrono::milliseconds timeout) {
    hotsync::SessionSettings settings;
    settings.conduitCommand = {ConduitProgram(), "-Embedding"};
    settings.conduitTimeout = timeout;
    settings.pcId = hotsync::HotSyncSession::ThisPcId();
    // A handheld that connects over the network may belong to a user this PC has never seen; it is
    // added instead of being turned away.
    settings.addUnknownUser = true;
    // Starts zeroed, so no flags are set. Without SA_RESTART a signal can interrupt a blocking
    // system call, which then returns early instead of resuming.
    struct sigaction stop {};
    stop.sa_handler = StopAfterThisSync;
    // Both handlers are in place before the listener exists, so a signal that arrives during its
    // setup is remembered in the flag and not lost.
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    hotsync::HotSyncListener listener(listen, settings, std::cerr);
    // The port is asked from the listener rather than taken from the settings: with --port 0 the
    // system picks a free one, and the number given would say nothing.
    std::cerr << "brisvel-hotsync: listening on " << listen.address << ":" << listener.Port()
              << (listener.AnswersWakeups() ? ", answering wakeups" : "") << "\n";
    // Blocks for the whole run. The flag is passed in so that serving can end from outside, and
    // the line below is printed only after a normal return.
    listener.Serve(gStop);
    std::cerr << "brisvel-hotsync: stopped\n";
    return kExitOk;
}

int ListenCommand(const std::vector<std::string>& args) {
    hotsync::ListenSettings listen;
    // The structure's own default address is handed over as the fallback, which gives the order of
    // precedence: option, then registry, then built-in default.
    listen.address = RegistryText("ListenAddress", listen.address);
    listen.port = RegistryPort();
    std::chrono::milliseconds timeout = RegistryTimeout();
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        // These two take no value and so must be handled before the check for one. If both are
        // given, the later wins; with neither, the setting keeps its default.
        if (option == "--wakeup" || option == "--no-wakeup") {
            listen.wakeup = option == "--wakeup";
            continue;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(option + " needs a value");
        const std::string& value = args[++i];
        int64_t number = 0;
        // Tried on every value, even an address, where the result is simply not used. The numeric
        // options each add their own range, and a value outside it drops through the chain to the
        // usage message.
        const bool isNumber = ParseInteger(value, number);
        if (option == "--address")
            listen.address = value;
        else if (option == "--port" && isNumber && number >= 0 && number <= 65535)
            listen.port = static_cast<uint16_t>(number);
        else if (option == "--count" && isNumber && number > 0 && number <= 1000000)
            listen.maxSyncs = static_cast<int>(number);
        else if (option == "--conduit-timeout" && isNumber && number > 0)
            timeout = std::chrono::milliseconds(number);
        else if (option == "--timeout" && isNumber && number > 0 && number <= 86400)
            listen.receiveTimeout = std::chrono::seconds(number);
        else
            return Usage("listen: unknown or wrong option \"" + option + "\"");
    }
    return Listen(listen, timeout);
}

// ---- decode -------------------------------------------------------------------------------

int DecodeCommand(const std::vector<std::string>& args) {
    // The switch is recognized only directly before the file name. With three arguments and
    // anything else in the middle, the count check below refuses the call.
    const bool json = args.size() == 3 && args[1] == "--json";
    if (args.size() != (json ? 3u : 2u)) return Usage("decode needs [--json] FILE");
    std::vector<netsync::RecordedChunk> chunks;
    try {
        // The file is the last argument in both accepted forms.
        chunks = netsync::LoadRecording(args.back());
    } catch (const Error& e) {
        // A file that is not a recording does not decode either; one that cannot be read fails.
        if (e.Number() != dlp::kErrMalformed) throw;
        fprintf(stderr, "brisvel-hotsync: %s\n", Describe(e).c_str());
        return kExitUndecodable;
    }
    // Bad content does not stop the decoding: each message carries its own problem text, so the
    // whole conversation can be printed before the status is decided.
    const auto messages = netsync::DecodeSession(chunks);
    if (json)
        netsync::PrintSessionJson(messages, std::cout);
    else
        netsync::PrintSession(messages, std::cout);
    // Buffered output may fail only when it is really written, for instance on a full disk.
    // Flushing now makes such a failure visible to the check at the end.
    std::cout.flush();
    // A message that does not decode takes precedence over a failed write: status 2 is returned
    // without looking at the stream.
    for (const auto& message : messages)
        if (!message.problem.empty()) return kExitUndecodable;
    return std::cout.good() ? kExitOk : kExitFailed;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) return Usage("no command given");
    const std::string& command = args[0];
    // Counts the command itself, so a command without arguments has 1 and queue with its two has
    // 3.
    const size_t n = args.size();
    if (command == "-h" || command == "--help") return fputs(kUsage, stdout), kExitOk;
    if (command == "--version")
        return printf("brisvel-hotsync (Brisvel) %s\n", BRISVEL_VERSION), kExitOk;
    if (command == "install" && n == 1) return Install();
    if (command == "uninstall" && n == 1) return Uninstall();
    if (command == "status" && n == 1) return Status();
    if (command == "users" && n == 1) return Users();
    if (command == "conduits" && n == 1) return Conduits();
    if (command == "adduser" && n == 2) return AddUser(args[1]);
    if (command == "register" && n >= 3 && n <= 5) return Register(args);
    if (command == "unregister" && n == 2) return Unregister(args[1]);
    if (command == "queue" && n == 3) return Queue(args[1], args[2]);
    // From here on the count is not tested, since these three accept varying arguments and report
    // their own mistakes.
    if (command == "sync") return SyncCommand(args);
    if (command == "listen") return ListenCommand(args);
    if (command == "decode") return DecodeCommand(args);
    // A known name gets this far only with a wrong number of arguments, because a right one has
    // already returned. A new command with a fixed count belongs in this list too, or its misuse
    // would be called an unknown command.
    for (const char* known : {"install", "uninstall", "status", "users", "conduits", "adduser",
                              "register", "unregister", "queue"})
        if (command == known) return Usage("wrong arguments for " + command);
    return Usage("unknown command \"" + command + "\"");
}

}  // namespace

// Last stop for exceptions: both handlers print one line on standard error and give status 1.
// Usage mistakes do not pass through here as exceptions but come back as the value 64.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Error& e) {
        return Failed(Describe(e));
    } catch (const std::exception& e) {
        return Failed(e.what());
    }
}
