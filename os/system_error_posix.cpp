// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/system_error.h"

#include <cerrno>

namespace vessaro::os {

int LastSystemError() {
    return errno;
}

int ErrnoOf(unsigned long systemError) {
    return static_cast<int>(systemError);
}

} // namespace vessaro::os
