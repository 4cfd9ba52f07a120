// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary file that SIGINT, SIGTERM or SIGHUP remove before they end the program, so that a
// write they interrupt leaves the old file and nothing beside it. Only signals that would end the
// program at once are watched: one the program handles or ignores stays the program's, and the
// program then decides itself when to stop.
#pragma once

#include <string>

namespace vessaro::cards {

class RemovedIfInterrupted {
public:
    RemovedIfInterrupted();
    ~RemovedIfInterrupted(); // stops watching; the file itself stays
    RemovedIfInterrupted(const RemovedIfInterrupted&) = delete;
    RemovedIfInterrupted& operator=(const RemovedIfInterrupted&) = delete;

    // From now on a terminating signal removes `path`; only one path at a time.
    void Watch(const std::string& path);
    void Forget();

private:
    int slot_ = -1;
};

} // namespace vessaro::cards
