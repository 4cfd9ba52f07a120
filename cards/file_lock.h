// SPDX-License-Identifier: GPL-3.0-or-later
// An advisory lock held from reading a file to replacing it, so that two programs editing one
// file take turns instead of one writing over the other's change. Replacing a file by a rename
// gives its name a new file, and a lock on the old one would guard nothing: once the lock is
// held the name is looked up again, and the lock taken anew on the file it now names.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <variant>

#include "cards/atomic_file.h"
#include "os/file_lock.h"

namespace vessaro::cards {

// How long a writer waits for another to finish with the file.
inline constexpr std::chrono::seconds kLockWaitLimit{5};

class FileLock {
public:
    // Locks the file the path names. What is no regular file, or cannot be opened to read, is
    // not locked (its reading says what is wrong); nothing else can be locked either, so that is
    // no reason to stop. The error names the file when another program keeps it past `wait`.
    static std::variant<FileLock, FileWriteError>
    Take(const std::string& path, std::chrono::milliseconds wait = kLockWaitLimit);

    FileLock(FileLock&& other) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() = default;

    // Lets go of the file before the lock ends.
    void Release() { held_.Release(); }

private:
    explicit FileLock(os::FileLock held) : held_(std::move(held)) {}
    os::FileLock held_;
};

// Writes the file atomically under its lock, so that a write never lands between another
// program's reading of the file and its rename, to be lost there.
std::optional<FileWriteError> WriteFileLocked(const std::string& path, std::string_view bytes);

} // namespace vessaro::cards
