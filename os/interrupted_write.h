// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary file that a request to end the program removes before the program ends, so that a
// write it interrupts leaves the old file and nothing beside it. On POSIX: SIGINT, SIGTERM or
// SIGHUP, and only where they would end the program at once (one the program handles or ignores
// stays the program's, and the program then decides itself when to stop). On Windows: Ctrl+C,
// Ctrl+Break, a closed console window, a log-off or a shut-down, after which the system's own
// handler ends the program.
#pragma once

#include <filesystem>

namespace vessaro::os {

class RemovedIfInterrupted {
public:
    RemovedIfInterrupted();
    ~RemovedIfInterrupted(); // stops watching; the file itself stays
    RemovedIfInterrupted(const RemovedIfInterrupted&) = delete;
    RemovedIfInterrupted& operator=(const RemovedIfInterrupted&) = delete;

    // From now on a request to end removes `path`; only one path at a time.
    void Watch(const std::filesystem::path& path);
    void Forget();

private:
    int slot_ = -1;
};

} // namespace vessaro::os
