// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: Ctrl+C, Ctrl+Break, a closed console window, a log-off or a shut-down reach the
// program as console control events, each on a thread of its own. A watched temporary file is
// removed there; the event then goes on to the next handler, the system's ending the program
// last.
#include "cards/interrupted_write.h"

#include <array>
#include <atomic>
#include <mutex>
#include <windows.h>

#include "os/path.h"

namespace vessaro::cards {
namespace {

enum SlotState : int { kFree, kTaken, kReady };
struct Slot {
    std::atomic<int> state{kFree};
    std::wstring path;
};
std::array<Slot, 16> slots;

std::mutex installing;
int watchers = 0;

BOOL WINAPI RemoveOnEnd(DWORD) {
    for (Slot& slot : slots)
        if (slot.state.load() == kReady)
            DeleteFileW(slot.path.c_str());
    return FALSE;
}

} // namespace

RemovedIfInterrupted::RemovedIfInterrupted() {
    const std::lock_guard lock(installing);
    if (watchers++ == 0)
        SetConsoleCtrlHandler(RemoveOnEnd, TRUE);
}

RemovedIfInterrupted::~RemovedIfInterrupted() {
    Forget();
    const std::lock_guard lock(installing);
    if (--watchers == 0)
        SetConsoleCtrlHandler(RemoveOnEnd, FALSE);
}

void RemovedIfInterrupted::Watch(const std::string& path) {
    Forget();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kTaken))
            continue;
        slots[i].path = os::PathFromUtf8(path).native();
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
