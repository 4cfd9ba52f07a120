// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: SIGINT, SIGTERM and SIGHUP.
#include "os/stop_requests.h"

#include <array>
#include <csignal>

#include "os/stop_requests_system.h"

namespace vessaro::os::detail {
namespace {

constexpr std::array kStoppingSignals{SIGINT, SIGTERM, SIGHUP};

std::array<struct sigaction, kStoppingSignals.size()> previous{};

extern "C" void AskStop(int signal) {
    NoteStopRequest(signal);
}

} // namespace

void TakeSystemStopRequests() {
    struct sigaction stopping {};
    stopping.sa_handler = AskStop;
    sigemptyset(&stopping.sa_mask);
    // A card command under way finishes its call, and the job looks at the request after it.
    stopping.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStoppingSignals.size(); ++i)
        sigaction(kStoppingSignals[i], &stopping, &previous[i]);
}

void ReleaseSystemStopRequests() {
    for (std::size_t i = 0; i < kStoppingSignals.size(); ++i)
        sigaction(kStoppingSignals[i], &previous[i], nullptr);
}

std::string_view NameOfStopRequest(int request) {
    switch (request) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

void EndAsRequested(int request) {
    if (request == 0)
        return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(request, &fallback, nullptr);
    std::raise(request);
}

} // namespace vessaro::os::detail
