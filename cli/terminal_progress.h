// SPDX-License-Identifier: GPL-3.0-or-later
// How far a card command has got, for the person at the terminal: one line on standard error,
// redrawn as the command goes (the sector a key is tried on, the keys left to try there), then a
// last line with the time taken and the commands sent. Nothing of it where standard error is no
// terminal, or with --json, so scripts and logs get only what they always got.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

namespace vessaro::cli {

class TerminalProgress {
public:
    // `doing` names the command's work: "读卡", "写卡", "写密码块".
    TerminalProgress(std::ostream& err, std::string_view doing, bool json);
    // A line still drawn is cleared, so that an error message starts a line of its own.
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void At(int sector, int sectors, int keysLeft);
    void Done(int commands);

private:
    using Clock = std::chrono::steady_clock;
    void Draw(const std::string& line);

    std::ostream& err_;
    std::string doing_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_, drawnAt_;
    int drawnSector_ = -1;
};

} // namespace vessaro::cli
