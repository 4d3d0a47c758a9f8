// The stop signals, noted by an async-signal-safe handler.
#include "platform/stop_signal.h"

#include <csignal>
#include <initializer_list>

namespace zeb::host {

namespace {

// The one thing a handler may touch; the whole process has one of it.
volatile std::sig_atomic_t noted_signal = 0;

extern "C" void note_stop_signal(int sig) { noted_signal = sig; }

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM}) {
        // A signal ignored when the program was started (a background job
        // of a shell, nohup) stays ignored, as the starter meant.
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

int stop_signal() { return noted_signal; }

void clear_stop_signal() { noted_signal = 0; }

}  // namespace zeb::host
