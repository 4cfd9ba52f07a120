// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessaro::os {

PrivateFile ReadPrivateFile(const std::string& path, std::size_t limit) {
    PrivateFile file;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    file.opened = true;
    struct stat status {};
    const bool stated = ::fstat(fd, &status) == 0;
    file.regular = stated && S_ISREG(status.st_mode);
    if (file.regular) {
        file.others = (status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0
                          ? OthersAccess::Yes
                          : OthersAccess::No;
        file.content.resize(limit);
        const ssize_t length = ::read(fd, file.content.data(), file.content.size());
        if (length < 0)
            file.error = errno;
        file.content.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    }
    ::close(fd);
    return file;
}

} // namespace vessaro::os
