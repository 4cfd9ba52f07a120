// SPDX-License-Identifier: GPL-3.0-or-later
// A device node a driver library talks through (a serial port, an SPI or I2C bus), held by
// this program for as long as the object lives, so that no second program opens it meanwhile:
// two programs on one port take each other's answers.
#pragma once

#include <string>

namespace vessaro::os {

class DevicePort {
public:
    // Takes the port for this program, at once or not at all. On POSIX an advisory lock
    // (flock) on the device node, which every run of this program asks for first.
    explicit DevicePort(const std::string& path);
    ~DevicePort();
    DevicePort(const DevicePort&) = delete;
    DevicePort& operator=(const DevicePort&) = delete;

    bool Held() const { return error_ == 0; }
    // Another program holds it.
    bool InUse() const;
    // Why it could not be held (an errno value), 0 when it is.
    int Error() const { return error_; }
    // Once the library has opened the port itself: from now on no other program may open it
    // (TIOCEXCL on a terminal; root aside). Let go again when the object ends.
    void Exclusive();

private:
    long handle_ = -1;
    int error_ = 0;
    bool exclusive_ = false;
};

} // namespace vessaro::os
