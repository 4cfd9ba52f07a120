// SPDX-License-Identifier: GPL-3.0-or-later
// What asks the program to stop, taken as a request a long job looks at between two safe steps
// (a card's blocks, two cards): SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break and a
// closed console window on Windows.
#pragma once

#include <atomic>
#include <string_view>

namespace vessaro::os {

// Forgets an earlier request and takes the requests from now on.
void TakeStopRequests();
// Their handling as it was before.
void ReleaseStopRequests();
// Set once a request came; may be read from any thread.
const std::atomic<bool>& StopAsked();
// What asked ("SIGINT", "Ctrl+C"), empty while nothing did.
std::string_view StopAskedBy();
// Ends the program as the request would have ended it, had it not been taken, so that a shell
// and a script see it for what it was. Returns only when nothing asked.
void EndAsAsked();

} // namespace vessaro::os
