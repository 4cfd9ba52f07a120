// SPDX-License-Identifier: GPL-3.0-or-later
// The console's control events come on a thread of their own: the handler only notes them.
#include "os/stop_requests.h"

#include <windows.h>

namespace vessaro::os {
namespace {

std::atomic<bool> asked{false};
std::atomic<DWORD> askedBy{0};

BOOL WINAPI AskStop(DWORD event) {
    askedBy.store(event);
    asked.store(true);
    // A closed window, a log-off or a shut-down end the program when the handler returns; the
    // job has until then, a few seconds, to reach its next safe step.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}

} // namespace

void TakeStopRequests() {
    asked.store(false);
    askedBy.store(0);
    SetConsoleCtrlHandler(AskStop, TRUE);
}

void ReleaseStopRequests() {
    SetConsoleCtrlHandler(AskStop, FALSE);
}

const std::atomic<bool>& StopAsked() {
    return asked;
}

std::string_view StopAskedBy() {
    if (!asked.load())
        return {};
    switch (askedBy.load()) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    default:
        return "关闭控制台";
    }
}

void EndAsAsked() {
    if (!asked.load())
        return;
    // The exit status Windows gives a program that Ctrl+C ended.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

} // namespace vessaro::os
