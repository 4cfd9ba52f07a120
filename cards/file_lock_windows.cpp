// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: LockFileEx on one byte far past any dump's end. A lock on Windows keeps others from
// the bytes it covers, even from reading them; a byte no file reaches guards the file without
// keeping any reader out. The file is held open with every sharing allowed, so that the holder
// may still replace it. Files are told apart by volume and file index.
#include "cards/file_lock.h"

#include <io.h>
#include <thread>
#include <utility>
#include <windows.h>

#include "cards/display_text.h"
#include "cards/system_error.h"
#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::cards {
namespace {

constexpr std::chrono::milliseconds kRetryPause{10};
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A descriptor of the regular file the path names, or -1.
int OpenRegularFile(const std::string& path) {
    const HANDLE file = CreateFileW(os::PathFromUtf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// Whether the path still names the file the descriptor holds: a writer that held the lock may
// have put a new file in its place.
bool StillNamed(const std::string& path, int fd) {
    const int named = OpenRegularFile(path);
    if (named < 0)
        return false;
    const bool same = SameFile(HandleOf(named), HandleOf(fd));
    _close(named);
    return same;
}

// 0 once locked, EBUSY while another holds it, else the errno of the failure.
int TryLock(int fd) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 0;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EBUSY : os::ErrnoOf(error);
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
        for (int error = TryLock(fd); error != 0; error = TryLock(fd)) {
            if (error != EBUSY)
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
    // Closing the handle lets go of its lock.
    if (fd_ >= 0)
        _close(std::exchange(fd_, -1));
}

std::optional<FileWriteError> WriteFileLocked(const std::string& path, std::string_view bytes) {
    auto lock = FileLock::Take(path);
    if (auto* busy = std::get_if<FileWriteError>(&lock))
        return std::move(*busy);
    return WriteFileAtomically(path, bytes);
}

} // namespace vessaro::cards
