// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP turned into a request to stop, while a card is written: the job
// stops at its next block (or between cards) and says what it wrote, where the signals'
// default action would end the program between a block's write and its check.
#pragma once

#include <atomic>
#include <ostream>
#include <string_view>

namespace vessaro::cli {

class StopOnSignals {
public:
    StopOnSignals();  // forgets an earlier request and takes the signals
    ~StopOnSignals(); // the signals' handlers as they were before
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // Set once one of the signals came.
    static const std::atomic<bool>& Asked();
    // Once the job has said what it did: when a signal asked it to stop, says so and ends the
    // program as that signal would have, so that the shell and a script see the signal.
    void EndIfAsked(std::string_view command, std::ostream& out, std::ostream& err) const;
};

} // namespace vessaro::cli
