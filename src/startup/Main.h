// Main: the one entry procedure. From how the process was started and from its command line it
// does one thing: install or remove a conduit's registrations, run a conduit (a sync run), or
// show the setup window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "common/ProgramExport.h"

namespace brisvel {
class frmStatus;
}

namespace brisvel::modMain {

// The process's exit status after Main.
enum MainResult : int {
    mainSucceeded = 0,
    mainFailed = 1,
    mainCancelled = 130,
};

struct MainOptions {
    // False when the process was started to serve a component ("-Embedding"): Main does nothing.
    bool Standalone = true;
    // False when no one can use a window (no display): the setup mode lists the conduits on
    // standard output instead of waiting for a window to be closed.
    bool Interactive = true;
    // Called with the status window of a sync run once it is loaded, before the run starts.
    std::function<void(const std::shared_ptr<frmStatus>&)> StatusWindowLoaded;
};

// The command-line text of the arguments (the program's own path not included): the arguments
// joined by one blank; an argument holding a blank or a double quote (or empty) is enclosed in
// double quotes, with each quote inside written twice, so that the parser gets it back whole.
BRISVEL_PROGRAM_EXPORT std::string ArgumentText(const std::vector<std::string>& arguments);

// True when the arguments ask the process to serve a component rather than run standalone.
BRISVEL_PROGRAM_EXPORT bool StartedAsServer(const std::vector<std::string>& arguments);

// What a user who asks the program about itself is told, for standard output: the usage text
// for "--help" (also "-h", "-?", "/?"), "brisvel (Brisvel) <version>" for "--version"; empty when
// no argument asks. Help wins over version; other arguments beside them are not looked at.
BRISVEL_PROGRAM_EXPORT std::string AnswerToQuestion(const std::vector<std::string>& arguments,
                                                    const std::string& version);

BRISVEL_PROGRAM_EXPORT MainResult Main(const std::string& commandLine,
                                       const MainOptions& options = {});

}  // namespace brisvel::modMain
