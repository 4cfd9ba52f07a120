// SPDX-License-Identifier: GPL-3.0-or-later
// Windows opens a serial port for one program at a time of itself: there is nothing more to
// hold, and a port another program has is refused when the driver library opens it.
#include "os/device_port.h"

namespace vessaro::os {

DevicePort::DevicePort(const std::string&) {}

DevicePort::~DevicePort() = default;

bool DevicePort::InUse() const {
    return false;
}

void DevicePort::Exclusive() {}

} // namespace vessaro::os
