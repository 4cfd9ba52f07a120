// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "cards/display_text.h"
#include "cards/system_error.h"

namespace vessaro::cards {
namespace {

constexpr std::chrono::milliseconds kRetryPause{10};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor of the regular file the path names, or -1. Nothing else is opened: opening a
// FIFO, even for a moment, would let its writer in.
int OpenRegularFile(const std::string& path) {
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the path still names the file the descriptor holds: a writer that held the lock may
// have renamed a new file over it.
bool StillNamed(const std::string& path, int fd) {
    struct stat named {
    }, held{};
    return stat(path.c_str(), &named) == 0 && fstat(fd, &held) == 0 && SameFile(named, held);
}

FileWriteError Busy(const std::string& path, std::chrono::milliseconds wait) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    return WriteFailure(path, {texts::WriteText::Busy, {.seconds = static_cast<int>(seconds)}});
}

} // namespace

std::variant<FileLock, FileWriteError> FileLock::Take(const std::string& path,
                                                      std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = OpenRegularFile(path);
        if (fd < 0)
            return FileLock(-1);
        FileLock lock(fd);
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (const int error = errno; error != EWOULDBLOCK && error != EINTR)
                return WriteFailure(path, {texts::WriteText::LockFailed,
                                           {.reason = SystemErrorText(error), .error = error}});
            if (std::chrono::steady_clock::now() >= deadline)
                return Busy(path, wait);
            std::this_thread::sleep_for(kRetryPause);
        }
        if (StillNamed(path, fd))
            return lock;
        if (std::chrono::steady_clock::now() >= deadline)
            return Busy(path, wait);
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
    if (fd_ >= 0)
        close(std::exchange(fd_, -1));
}

std::optional<FileWriteError> WriteFileLocked(const std::string& path, std::string_view bytes) {
    auto lock = FileLock::Take(path);
    if (auto* busy = std::get_if<FileWriteError>(&lock))
        return std::move(*busy);
    return WriteFileAtomically(path, bytes);
}

} // namespace vessaro::cards
