// The signal handler only raises a flag; a timer, which fires while the run processes window
// events, presses Cancel on the status window of the run.
#include "app/InterruptCancel.h"

#include <csignal>

#include <QTimer>

#include "common/IgnoreErrors.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"

namespace brisvel::app {
namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int signal) {
    gInterrupted = 1;
    std::signal(signal, SIG_DFL);  // a second Ctrl-C (or SIGTERM) ends the program
}

constexpr int kPollMs = 50;

}  // namespace

InterruptCancel::InterruptCancel() : timer_(new QTimer(this)) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_->start(kPollMs);
}

InterruptCancel::~InterruptCancel() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void InterruptCancel::Poll() {
    if (!gInterrupted) return;
    gInterrupted = 0;
    IgnoreErrors([] {
        if (auto& form = gStatusForm()) form->cmdCancel_Click();
    });
}

}  // namespace brisvel::app
