// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/file_lock.h"

#include <cerrno>
#include <thread>
#include <utility>

#include "os/file_lock_system.h"
#include "os/posix_io.h"

namespace vessaro::os {
namespace {

constexpr std::chrono::milliseconds kRetryPause{10};

} // namespace

LockTaken TakeFileLock(const std::string& path, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = detail::OpenRegularFile(path);
        if (fd < 0)
            return {};
        FileLock lock(fd);
        while (posix::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (const int error = errno; error != EWOULDBLOCK && error != EINTR)
                return {FileLock(), LockFault::Failed, error};
            if (std::chrono::steady_clock::now() >= deadline)
                return {FileLock(), LockFault::Busy};
            std::this_thread::sleep_for(kRetryPause);
        }
        if (detail::StillNamed(path, fd))
            return {std::move(lock)};
        if (std::chrono::steady_clock::now() >= deadline)
            return {FileLock(), LockFault::Busy};
    }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    Release();
}

void FileLock::Release() {
    // Closing the descriptor lets go of its lock.
    if (fd_ >= 0)
        posix::close(std::exchange(fd_, -1));
}

} // namespace vessaro::os
