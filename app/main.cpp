// brisvel: creates the Qt application (offscreen when there is no display), installs the Qt UI
// services and runs Main; --help and --version are answered on standard output without either.
// Exit status 0 after a successful run (or an answer), 1 after a failed one, 130 after a cancel.
// With -Embedding it serves the HotSync entry object to the HotSync manager over its standard
// input and output (startup/ComponentServer.h).
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/InterruptCancel.h"
#include "brisvel/Error.h"
#include "gui/ProgramIcon.h"
#include "gui/QtUiServices.h"
#include "gui/StatusEcho.h"
#include "platform/ui/UiServices.h"
#include "startup/ComponentServer.h"
#include "startup/Main.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt's core library makes some objects for the life of the process (a calendar backend among
// them) that the leak checker of a sanitizer build reports now and then at exit; they are Qt's,
// not the program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Core.so\nleak:libfontconfig.so\n";
}
#endif

namespace {

// Without a display the program runs on Qt's offscreen platform, which needs a runtime folder.
void PrepareHeadless() {
    bool display = getenv("DISPLAY") != nullptr || getenv("WAYLAND_DISPLAY") != nullptr;
    if (!display && getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (getenv("XDG_RUNTIME_DIR") == nullptr) {
        std::string dir = "/tmp/brisvel-runtime-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
}

int Run(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string answer = brisvel::modMain::AnswerToQuestion(arguments, BRISVEL_VERSION);
    if (!answer.empty()) {
        std::cout << answer << std::flush;
        return std::cout.good() ? brisvel::modMain::mainSucceeded : brisvel::modMain::mainFailed;
    }
    brisvel::modMain::MainOptions options;
    options.Standalone = !brisvel::modMain::StartedAsServer(arguments);
    // The pipe to the HotSync manager is taken before anything else can print.
    std::optional<brisvel::startup::ComponentServer> server;
    if (!options.Standalone) server = brisvel::startup::ComponentServer::FromStandardStreams();
    PrepareHeadless();
    QApplication application(argc, argv);
    application.setWindowIcon(brisvel::gui::ProgramIcon());
    brisvel::gui::QtUiServices services;
    brisvel::ui::ScopedUiServices installed(services);
    if (server) return server->Serve({.Headless = services.Headless()});
    options.Interactive = !services.Headless();
    brisvel::app::InterruptCancel interrupt;
    std::unique_ptr<brisvel::gui::StatusEcho> echo;
    if (services.Headless())
        options.StatusWindowLoaded = [&](const std::shared_ptr<brisvel::frmStatus>& form) {
            echo = std::make_unique<brisvel::gui::StatusEcho>(form, std::cerr);
        };
    int status = brisvel::modMain::Main(brisvel::modMain::ArgumentText(arguments), options);
    echo.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const brisvel::Error& e) {
        std::cerr << "brisvel: error " << brisvel::Describe(e) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "brisvel: " << e.what() << "\n";
    }
    return brisvel::modMain::mainFailed;
}
