// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/append_file.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::os {

int OpenForAppending(const std::string& path, int& error) {
    // Appending access alone: every write lands at the end, whoever else appends too.
    const HANDLE file = CreateFileW(PathFromUtf8(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastSystemError();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd < 0) {
        error = EMFILE;
        CloseHandle(file);
    }
    return fd;
}

int AppendDurably(int fd, std::string_view bytes) {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return LastSystemError();
        if (written == 0)
            return EIO;
        bytes.remove_prefix(written);
    }
    return FlushFileBuffers(file) ? 0 : LastSystemError();
}

void CloseAppended(int fd) {
    _close(fd);
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(PathFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace vessaro::os
