// SPDX-License-Identifier: GPL-3.0-or-later
// What each system does for the file lock (file_lock_posix.cpp, file_lock_windows.cpp); taking
// it, through the descriptor calls of os/posix_io.h, is shared (file_lock.cpp).
#pragma once

#include <string>

namespace vessaro::os::detail {

// A descriptor of the regular file the path names, or -1. Nothing else is opened: opening a
// FIFO, even for a moment, would let its writer in.
int OpenRegularFile(const std::string& path);

// Whether the path still names the file the descriptor holds: a writer that held the lock may
// have put a new file in its place.
bool StillNamed(const std::string& path, int fd);

} // namespace vessaro::os::detail
