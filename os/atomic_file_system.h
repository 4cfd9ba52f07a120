// SPDX-License-Identifier: GPL-3.0-or-later
// What the two systems' atomic writers (atomic_file_posix.cpp, atomic_file_windows.cpp) share
// (atomic_file.cpp): the temporary file's name, and finding one that is free.
#pragma once

#include <cerrno>
#include <filesystem>

#include "os/interrupted_write.h"

namespace vessaro::os::detail {

// The program's process id, for names no other process picks.
unsigned long ProcessId();

// A name beside the target that no other writer picks: the process, a counter and the clock.
std::filesystem::path TemporaryName(const std::filesystem::path& target);

// Creates a temporary file beside the target by `create(name)`: 0 once made, EEXIST where the
// name is another's (another is tried), or errno's value of what failed. The name is watched
// before the file exists, so that no request to end finds it there unwatched.
template <typename Create>
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary,
                    RemovedIfInterrupted& cleanup, Create create) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = TemporaryName(target);
        cleanup.Watch(temporary);
        error = create(temporary);
        if (error == EEXIST)
            cleanup.Forget(); // the name is another's
    }
    return error;
}

} // namespace vessaro::os::detail
