// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: files are told apart by device and inode.
#include "os/file_lock_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessaro::os::detail {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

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

bool StillNamed(const std::string& path, int fd) {
    struct stat named {
    }, held{};
    return stat(path.c_str(), &named) == 0 && fstat(fd, &held) == 0 && SameFile(named, held);
}

} // namespace vessaro::os::detail
