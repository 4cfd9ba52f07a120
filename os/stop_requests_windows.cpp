// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the console's control events come on a thread of their own; the handler only notes
// them.
#include "os/stop_requests.h"

#include <windows.h>

#include "os/stop_requests_system.h"

namespace vessaro::os::detail {
namespace {

BOOL WINAPI AskStop(DWORD event) {
    NoteStopRequest(static_cast<int>(event));
    // A closed window, a log-off or a shut-down end the program when the handler returns; the
    // job has until then, a few seconds, to reach its next safe step.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}

} // namespace

void TakeSystemStopRequests() {
    SetConsoleCtrlHandler(AskStop, TRUE);
}

void ReleaseSystemStopRequests() {
    SetConsoleCtrlHandler(AskStop, FALSE);
}

std::string_view NameOfStopRequest(int request) {
    switch (request) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    default:
        return "关闭控制台";
    }
}

void EndAsRequested(int) {
    // The exit status Windows gives a program that Ctrl+C ended.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

} // namespace vessaro::os::detail
