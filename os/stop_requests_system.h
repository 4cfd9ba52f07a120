// SPDX-License-Identifier: GPL-3.0-or-later
// What each system does for the stop requests (stop_requests_posix.cpp,
// stop_requests_windows.cpp); noting a request and asking after it is shared
// (stop_requests.cpp). A request is told by the system's own number: a signal, or a console
// control event.
#pragma once

#include <string_view>

namespace vessaro::os::detail {

// Called by the system's handler: lock-free, so that a signal handler may call it.
void NoteStopRequest(int request);

void TakeSystemStopRequests();
void ReleaseSystemStopRequests();
std::string_view NameOfStopRequest(int request);
// Ends the program as the request would have ended it; returns where it cannot.
void EndAsRequested(int request);

} // namespace vessaro::os::detail
