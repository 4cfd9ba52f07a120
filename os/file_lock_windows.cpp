// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the file is opened with every sharing allowed, so that the lock's holder may still
// replace it; files are told apart by volume and file index.
#include "os/file_lock_system.h"

#include <io.h>
#include <windows.h>

#include "os/path.h"

namespace vessaro::os::detail {
namespace {

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

} // namespace

int OpenRegularFile(const std::string& path) {
    const HANDLE file = CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ,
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

bool StillNamed(const std::string& path, int fd) {
    const int named = OpenRegularFile(path);
    if (named < 0)
        return false;
    const bool same = SameFile(HandleOf(named), HandleOf(fd));
    _close(named);
    return same;
}

} // namespace vessaro::os::detail
