// SPDX-License-Identifier: GPL-3.0-or-later
// The system's error codes in one vocabulary, errno's: a Windows error is told in the errno value
// that means the same (ERROR_DISK_FULL is ENOSPC), so that one table of texts says them all.
#pragma once

namespace vessaro::os {

// The errno value of the last failed system call of this thread: errno on POSIX, GetLastError()
// mapped on Windows.
int LastSystemError();
// A Windows error code (GetLastError()) as errno; errno's own values stay as they are on POSIX.
int ErrnoOf(unsigned long systemError);

} // namespace vessaro::os
