// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/stop_requests.h"

#include <array>
#include <csignal>

namespace vessaro::os {
namespace {

constexpr std::array kStoppingSignals{SIGINT, SIGTERM, SIGHUP};

// Lock-free, so that the handler may set them.
std::atomic<bool> asked{false};
std::atomic<int> askedBy{0};
std::array<struct sigaction, kStoppingSignals.size()> previous{};

extern "C" void AskStop(int signal) {
    askedBy.store(signal);
    asked.store(true);
}

} // namespace

void TakeStopRequests() {
    asked.store(false);
    askedBy.store(0);
    struct sigaction stopping {};
    stopping.sa_handler = AskStop;
    sigemptyset(&stopping.sa_mask);
    // A card command under way finishes its call, and the job looks at the request after it.
    stopping.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStoppingSignals.size(); ++i)
        sigaction(kStoppingSignals[i], &stopping, &previous[i]);
}

void ReleaseStopRequests() {
    for (std::size_t i = 0; i < kStoppingSignals.size(); ++i)
        sigaction(kStoppingSignals[i], &previous[i], nullptr);
}

const std::atomic<bool>& StopAsked() {
    return asked;
}

std::string_view StopAskedBy() {
    if (!asked.load())
        return {};
    switch (askedBy.load()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

void EndAsAsked() {
    const int signal = askedBy.load();
    if (!asked.load() || signal == 0)
        return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    std::raise(signal);
}

} // namespace vessaro::os
