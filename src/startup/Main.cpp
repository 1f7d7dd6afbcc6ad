// The entry procedure: registers the switches, parses the command line, makes the conduit list,
// and dispatches to install, uninstall, a sync run, or the setup window.
#include "startup/Main.h"

#include <iostream>

#include "brisvel/Enums.h"

#include "common/Text.h"
#include "platform/ui/UiServices.h"
#include "registry/cConduitList.h"
#include "startup/SetupModes.h"
#include "startup/modMain.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"

namespace brisvel::modMain {
namespace {

constexpr const char* kProgramTitle = "Brisvel";

// The database type of the run: the first value of the switch, 4 when it has none. A value
// that is not a whole number is refused with a text for the user.
bool DatabaseType(std::string& error, int16_t& type) {
    // SwitchValue joins all values with the separator, so "-database 2 5" arrives as one text and
    // the first piece, "2", is taken. A bare "-database" gives an empty text and so becomes "4".
    std::string text = gCommandLine().SwitchValue("database");
    text = Split(text, cCommandLine::ValueSeparator)[0];
    if (text.empty()) text = "4";
    int64_t value = 0;
    // The bounds are those of int16_t, so the cast below cannot change the value: "70000" parses
    // as an integer but is refused here.
    if (!ParseInteger(Trim(text), value) || value < -32768 || value > 32767) {
        error = "The database type '";
        error.append(text).append("' is not a number (0 to 5).");
        return false;
    }
    type = static_cast<int16_t>(value);
    return true;
}

// The sync run's usage text for a terminal: without its first line (the failure of a run that
// has no application id) and with LF line ends; then the switches and statuses of this port.
std::string HelpText() {
    std::string usage = frmStatus::UsageText();
    // If the text has no line end, find gives npos, and npos + 1 wraps to 0, so nothing is erased.
    usage.erase(0, usage.find('\n') + 1);
    std::string text;
    for (char c : usage)
        if (c != '\r') text += c;
    return "Usage: " + text +
           "\n\n"
           "Save = the folder for the PDB files of a run on the PC (default: the conduit's "
           "folder).\n"
           "-AppId {application id} -Install registers the conduit with HotSync and ActiveSync\n"
           "and installs its Palm and Pocket PC packages; -Uninstall removes the registrations\n"
           "(without -AppId: every conduit).\n"
           "--help shows this text, --version the version.\n"
           "\n"
           "Without a mode switch the setup window opens (with no display the conduits are\n"
           "listed).\n"
           "\n"
           "Exit status: 0 done, 1 failed, 130 cancelled.\n";
}

// Runs one conduit under a status window. BeginSync decides the path: after success SyncFinish
// completes the run, after failure SyncStop ends it. Both paths unload and release the window
// before a message box is shown. A refused database type returns before any window is made.
MainResult SyncRun(const std::string& appId, const MainOptions& options) {
    std::string errorText;
    int16_t type = dftWindows;
    if (!DatabaseType(errorText, type)) {
        ui::Ui().MsgBox(errorText, ui::vbOKOnly, ui::vbNoIcon, kProgramTitle);
        return mainFailed;
    }
    // A reference to the shared pointer itself, so the assignment makes this window the one other
    // code finds through gStatusForm(), and form.reset() below clears it there too.
    auto& form = gStatusForm();
    form = std::make_shared<frmStatus>();
    form->SaveFolder(gCommandLine().SwitchValue("save"));
    form->Load();
    if (options.StatusWindowLoaded) options.StatusWindowLoaded(form);
    if (form->BeginSync(appId, type, errorText)) {
        // Read before the window is released, because SyncInfo is reached through it. A failed
        // save outranks a cancel: cancelled and saved gives 130, cancelled but not saved gives 1.
        bool cancelled = form->SyncInfo && form->SyncInfo->CancelSync();
        bool saved = form->SyncFinish(errorText);
        form->Unload();
        form.reset();
        if (saved) return cancelled ? mainCancelled : mainSucceeded;
        ui::Ui().MsgBox(errorText, ui::vbOKOnly, ui::vbNoIcon, kProgramTitle);
        return mainFailed;
    }
    // BeginSync can fail with SyncInfo still null, hence the test. A cancel is the user's own
    // doing, so that path returns without a message box.
    bool cancelled = form->SyncInfo && form->SyncInfo->CancelSync();
    form->SyncStop();
    form->Unload();
    form.reset();
    if (cancelled) return mainCancelled;
    ui::Ui().MsgBox(errorText, ui::vbOKOnly, ui::vbNoIcon, kProgramTitle);
    return mainFailed;
}

}  // namespace

std::string ArgumentText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        // The text is empty only before the first argument, since even an empty argument adds its
        // two quotes; the blank therefore falls strictly between arguments.
        if (!text.empty()) text += ' ';
        if (!argument.empty() && argument.find_first_of(" \"") == std::string::npos) {
            text += argument;
            continue;
        }
        // The argument say "hi" is written as "say ""hi""" here, and an empty one as "", which
        // keeps its place in the text.
        text += '"';
        for (char c : argument) text += c == '"' ? std::string("\"\"") : std::string(1, c);
        text += '"';
    }
    return text;
}

std::string AnswerToQuestion(const std::vector<std::string>& arguments,
                             const std::string& version) {
    bool help = false, versionAsked = false;
    // All arguments are scanned before anything is decided, so "--version --help" gives the help
    // text too. The comparison is exact: "--HELP" is not recognised.
    for (const std::string& a : arguments) {
        help = help || a == "--help" || a == "-h" || a == "-?" || a == "/?";
        versionAsked = versionAsked || a == "--version";
    }
    if (help) return HelpText();
    return versionAsked ? "brisvel (Brisvel) " + version + "\n" : std::string();
}

bool StartedAsServer(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (EqualsNoCase(argument, "-Embedding") || EqualsNoCase(argument, "/Embedding"))
            return true;
    return false;
}

// The order of the steps matters. Switches are registered before the text is assigned, because the
// assignment parses at once and treats an unregistered "-" name as a main argument. The conduit
// list is made before the dispatch, because the install modes dereference it.
MainResult Main(const std::string& commandLine, const MainOptions& options) {
    if (!options.Standalone) return mainSucceeded;
    cCommandLine& line = gCommandLine();
    line.AddSwitch("appid", true);
    // Taking no arguments, this switch sends plain words after it to the main arguments: in
    // "-install abc" the word abc does not become the application id, which has to follow
    // "-appid".
    line.AddSwitch("install", false);
    line.AddSwitch("uninstall", false);
    line.AddSwitch("database", true);
    line.AddSwitch("save", true);
    line.CommandLine(commandLine);
    std::string appId = line.SwitchValue("appid");
    gConduitList() = std::make_shared<cConduitList>();
    // A sync run needs "-database" and neither of the other two: "-database 2 -install" installs.
    // When both "-install" and "-uninstall" are given, install wins; with none of the three the
    // setup window is chosen.
    if (line.HasSwitch("install") || line.HasSwitch("uninstall") || !line.HasSwitch("database")) {
        const MainResult result = line.HasSwitch("install")     ? InstallMode(appId, true)
                                  : line.HasSwitch("uninstall") ? InstallMode(appId, false)
                                                                : SetupMode(options.Interactive);
        // The setup forms are locals of the modes, so they are destroyed before the list is
        // released here.
        gConduitList().reset();
        return result;
    }
    return SyncRun(appId, options);
}

}  // namespace brisvel::modMain
