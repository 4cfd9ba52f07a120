// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/file_lock.h"

#include <utility>

#include "cards/display_text.h"

namespace vessaro::cards {

std::variant<FileLock, FileWriteError> FileLock::Take(const std::string& path,
                                                      std::chrono::milliseconds wait) {
    os::LockTaken taken = os::TakeFileLock(path, wait);
    switch (taken.fault) {
    case os::LockFault::None:
        break;
    case os::LockFault::Busy: {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        return WriteFailure(path, {texts::WriteText::Busy, {.seconds = static_cast<int>(seconds)}});
    }
    case os::LockFault::Failed:
        return WriteFailure(path, {texts::WriteText::LockFailed, {.error = taken.error}});
    }
    return FileLock(std::move(taken.lock));
}

std::optional<FileWriteError> WriteFileLocked(const std::string& path, std::string_view bytes) {
    auto lock = FileLock::Take(path);
    if (auto* busy = std::get_if<FileWriteError>(&lock))
        return std::move(*busy);
    return WriteFileAtomically(path, bytes);
}

} // namespace vessaro::cards
