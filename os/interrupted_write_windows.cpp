// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: Ctrl+C, Ctrl+Break, a closed console window, a log-off or a shut-down reach the
// program as console control events, each on a thread of its own. The watched files are removed
// there; the event then goes on to the next handler, the system's ending the program last.
#include "os/interrupted_write.h"

#include <windows.h>

#include "os/interrupted_write_system.h"

namespace vessaro::os::detail {
namespace {

BOOL WINAPI RemoveOnEnd(DWORD) {
    RemoveWatchedFiles();
    return FALSE;
}

} // namespace

void RemoveNow(const wchar_t* name) {
    DeleteFileW(name);
}

void TakeEndingRequests() {
    SetConsoleCtrlHandler(RemoveOnEnd, TRUE);
}

void ReleaseEndingRequests() {
    SetConsoleCtrlHandler(RemoveOnEnd, FALSE);
}

} // namespace vessaro::os::detail
