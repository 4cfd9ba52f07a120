// SPDX-License-Identifier: GPL-3.0-or-later
// The helper programs a test starts (pcscd, virtual cards, the PN532 emulator), started and
// ended the same way.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vessaro::testing {

// Starts `argv` with no terminal and no inherited descriptors: stdin from /dev/null, stdout
// and stderr to `log`, so a test runner reading this process's output never waits for it.
// The child gets SIGTERM should the test die first.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log);
// True once `pid` has ended (and is reaped) within `timeout`; `status` gets its wait status.
bool Reap(pid_t pid, std::chrono::milliseconds timeout, int* status = nullptr);
// `signal` to `pid`, SIGKILL if it does not end within 5 s; `pid` is -1 afterwards.
void Stop(pid_t& pid, int signal);

} // namespace vessaro::testing
