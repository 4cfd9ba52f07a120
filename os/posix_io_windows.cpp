// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/posix_io.h"

#include <windows.h>

#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::os::posix {
namespace {

// Far past any file's end: a lock there guards the file without keeping readers from its bytes.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int Failed() {
    errno = LastSystemError();
    return -1;
}

} // namespace

int open(const char* path, int flags, int mode) {
    const int pmode = (mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD;
    return _wopen(PathFromUtf8(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, pmode);
}

long pread(int fd, void* buffer, std::size_t count, long long offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(count), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : Failed();
    return static_cast<long>(got);
}

long write(int fd, const void* buffer, std::size_t count) {
    return _write(fd, buffer, static_cast<unsigned>(count));
}

int close(int fd) {
    return _close(fd);
}

int fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

int fcntl(int, int, int) {
    return 0;
}

int flock(int fd, int operation) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (operation & LOCK_UN)
        return UnlockFileEx(HandleOf(fd), 0, 1, 0, &at) ? 0 : Failed();
    const DWORD flags = ((operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0) |
                        ((operation & LOCK_NB) ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (LockFileEx(HandleOf(fd), flags, 0, 1, 0, &at))
        return 0;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return Failed();
}

int fsync(int fd) {
    return FlushFileBuffers(HandleOf(fd)) ? 0 : Failed();
}

int ftruncate(int fd, long long length) {
    const errno_t error = _chsize_s(fd, length);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

} // namespace vessaro::os::posix
