// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/append_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vessaro::os {

int OpenForAppending(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        error = errno;
    return fd;
}

int AppendDurably(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

void CloseAppended(int fd) {
    ::close(fd);
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

} // namespace vessaro::os
