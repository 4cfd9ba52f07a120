// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vessaro::os {

bool IsTerminal(StandardStream stream) {
    switch (stream) {
    case StandardStream::Input:
        return isatty(STDIN_FILENO);
    case StandardStream::Output:
        return isatty(STDOUT_FILENO);
    case StandardStream::Error:
        break;
    }
    return isatty(STDERR_FILENO);
}

void PrepareStandardStreams() {}

void HoldIfClosed(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held >= 0 && held != fd) {
        dup2(held, fd);
        close(held);
    }
}

long WriteSome(int fd, const char* data, std::size_t count, int& error) {
    for (;;) {
        const ssize_t written = write(fd, data, count);
        if (written >= 0)
            return static_cast<long>(written);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

Arguments::Arguments(int argc, char** argv) : texts_(argv, argv + argc) {
    for (std::string& text : texts_)
        pointers_.push_back(text.data());
}

} // namespace vessaro::os
