// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/interrupted_write.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "os/interrupted_write_system.h"

namespace vessaro::os {
namespace {

using Char = std::filesystem::path::value_type;
constexpr std::size_t kPathRoom = 4096;

// A fixed table, as the handler may neither allocate nor lock: a slot's path is written by the
// thread that took it and read by the handler only once the slot says it is ready.
enum SlotState : int { kFree, kTaken, kReady };
struct Slot {
    std::atomic<int> state{kFree};
    Char path[kPathRoom]{}; // zeroed: the table is then set up at load, not by code at start
};
std::array<Slot, 16> slots;

std::mutex installing;
int watchers = 0;

} // namespace

namespace detail {

void RemoveWatchedFiles() {
    for (Slot& slot : slots)
        if (slot.state.load() == kReady)
            RemoveNow(slot.path);
}

} // namespace detail

RemovedIfInterrupted::RemovedIfInterrupted() {
    const std::lock_guard lock(installing);
    if (watchers++ == 0)
        detail::TakeEndingRequests();
}

RemovedIfInterrupted::~RemovedIfInterrupted() {
    Forget();
    const std::lock_guard lock(installing);
    if (--watchers == 0)
        detail::ReleaseEndingRequests();
}

void RemovedIfInterrupted::Watch(const std::filesystem::path& path) {
    Forget();
    const auto& name = path.native();
    if (name.size() >= kPathRoom)
        return; // longer than any name the system opens
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kTaken))
            continue;
        std::copy(name.c_str(), name.c_str() + name.size() + 1, slots[i].path);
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

} // namespace vessaro::os
