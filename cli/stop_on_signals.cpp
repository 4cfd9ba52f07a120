// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_on_signals.h"

#include <array>
#include <csignal>

namespace vessaro::cli {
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

std::string_view SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

} // namespace

StopOnSignals::StopOnSignals() {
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

StopOnSignals::~StopOnSignals() {
    for (std::size_t i = 0; i < kStoppingSignals.size(); ++i)
        sigaction(kStoppingSignals[i], &previous[i], nullptr);
}

const std::atomic<bool>& StopOnSignals::Asked() {
    return asked;
}

void StopOnSignals::EndIfAsked(std::string_view command, std::ostream& out,
                               std::ostream& err) const {
    const int signal = askedBy.load();
    if (!asked.load() || signal == 0)
        return;
    err << "vessaro-cli " << command << ": 收到 " << SignalName(signal) << "，已停止\n";
    out.flush();
    err.flush();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    std::raise(signal);
}

} // namespace vessaro::cli
