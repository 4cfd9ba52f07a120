// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/device_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vessaro::os {

// Opening never waits for a modem line nor makes the port this process's terminal.
DevicePort::DevicePort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    handle_ = fd;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error_ = errno == EWOULDBLOCK ? EBUSY : errno;
}

DevicePort::~DevicePort() {
    if (handle_ < 0)
        return;
    const int fd = static_cast<int>(handle_);
    if (exclusive_)
        ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// A port another program opened with TIOCEXCL refuses the open with EBUSY, as the lock does.
bool DevicePort::InUse() const {
    return error_ == EBUSY;
}

void DevicePort::Exclusive() {
    const int fd = static_cast<int>(handle_);
    if (Held() && ::isatty(fd))
        exclusive_ = ::ioctl(fd, TIOCEXCL) == 0;
}

} // namespace vessaro::os
