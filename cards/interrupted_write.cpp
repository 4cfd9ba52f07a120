// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/interrupted_write.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace vessaro::cards {
namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// A fixed table, as the handler may neither allocate nor lock: a slot's path is written by the
// thread that took it and read by the handler only once the slot says it is ready.
enum SlotState : int { kFree, kTaken, kReady };
struct Slot {
    std::atomic<int> state{kFree};
    char path[4096];
};
std::array<Slot, 16> slots;

std::mutex installing;
int watchers = 0;
std::array<struct sigaction, kEndingSignals.size()> previous{};
std::array<bool, kEndingSignals.size()> installed{};

extern "C" void RemoveAndEnd(int signal) {
    for (Slot& slot : slots)
        if (slot.state.load() == kReady)
            ::unlink(slot.path);
    // The signal is blocked while its handler runs: raised again with the default action, it
    // ends the program as soon as the handler returns, as if it had never been caught.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void InstallWhereDefault() {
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

void Restore() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        if (installed[i])
            ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    installed.fill(false);
}

} // namespace

RemovedIfInterrupted::RemovedIfInterrupted() {
    const std::lock_guard lock(installing);
    if (watchers++ == 0)
        InstallWhereDefault();
}

RemovedIfInterrupted::~RemovedIfInterrupted() {
    Forget();
    const std::lock_guard lock(installing);
    if (--watchers == 0)
        Restore();
}

void RemovedIfInterrupted::Watch(const std::string& path) {
    Forget();
    if (path.size() >= sizeof(Slot::path))
        return; // longer than any name the system opens
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kTaken))
            continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(kReady);
        slot_ = static_cast<int>(i);
        return;
    }
}

void RemovedIfInterrupted::Forget() {
    if (slot_ >= 0)
        slots[static_cast<std::size_t>(slot_)].state.store(kFree);
    slot_ = -1;
}

} // namespace vessaro::cards
