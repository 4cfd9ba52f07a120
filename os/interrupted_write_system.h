// SPDX-License-Identifier: GPL-3.0-or-later
// What each system does for RemovedIfInterrupted (interrupted_write_posix.cpp,
// interrupted_write_windows.cpp); the table of watched files is shared (interrupted_write.cpp).
#pragma once

#include <filesystem>

namespace vessaro::os::detail {

// Takes the requests to end while files are watched, and gives them back after; called under a
// lock, for the first watcher and after the last.
void TakeEndingRequests();
void ReleaseEndingRequests();

// Removes the file by its name, from the handler of a request to end: no allocation, no lock.
void RemoveNow(const std::filesystem::path::value_type* name);

// Removes every watched file; the systems' handlers call it.
void RemoveWatchedFiles();

} // namespace vessaro::os::detail
