// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: SIGINT, SIGTERM and SIGHUP are caught while they would end the program at once; the
// handler removes the watched files and ends the program by the signal's default action.
#include "os/interrupted_write.h"

#include <array>
#include <csignal>
#include <unistd.h>

#include "os/interrupted_write_system.h"

namespace vessaro::os::detail {
namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

std::array<struct sigaction, kEndingSignals.size()> previous{};
std::array<bool, kEndingSignals.size()> installed{};

extern "C" void RemoveAndEnd(int signal) {
    RemoveWatchedFiles();
    // The signal is blocked while its handler runs: raised again with the default action, it
    // ends the program as soon as the handler returns, as if it had never been caught.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

} // namespace

void RemoveNow(const char* name) {
    ::unlink(name);
}

void TakeEndingRequests() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        struct sigaction current {};
        installed[i] = ::sigaction(kEndingSignals[i], nullptr, &current) == 0 &&
                       !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
        if (!installed[i])
            continue;
        struct sigaction removing {};
        removing.sa_handler = RemoveAndEnd;
        sigemptyset(&removing.sa_mask);
        for (const int other : kEndingSignals)
            sigaddset(&removing.sa_mask, other);
        previous[i] = current;
        installed[i] = ::sigaction(kEndingSignals[i], &removing, nullptr) == 0;
    }
}

void ReleaseEndingRequests() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        if (installed[i])
            ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    installed.fill(false);
}

} // namespace vessaro::os::detail
