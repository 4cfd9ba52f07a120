// SPDX-License-Identifier: GPL-3.0-or-later
// An advisory lock on a regular file, exclusive among the programs that ask for it and keeping
// no reader out: flock on POSIX; on Windows LockFileEx on one byte far past any file's end, with
// the file held open with every sharing allowed, so that the holder may still replace it. Once
// the lock is held the name is looked up again (by device and inode, or volume and file index),
// and the lock taken anew when the name now stands for another file: a lock on a file renamed
// over would guard nothing.
#pragma once

#include <chrono>
#include <string>

namespace vessaro::os {

struct LockTaken;

class FileLock {
public:
    FileLock() = default; // holds nothing
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Lets go of the file before the lock ends.
    void Release();

private:
    friend LockTaken TakeFileLock(const std::string& path, std::chrono::milliseconds wait);
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

enum class LockFault {
    None,   // locked; or no regular file, or one that cannot be opened, and nothing to lock
    Busy,   // another program kept it locked past the wait
    Failed, // the system refused the lock: errno's value in `error`
};

struct LockTaken {
    FileLock lock;
    LockFault fault = LockFault::None;
    int error = 0;
};

// Locks the regular file the path (UTF-8) names, waiting up to `wait` for another holder.
LockTaken TakeFileLock(const std::string& path, std::chrono::milliseconds wait);

} // namespace vessaro::os
