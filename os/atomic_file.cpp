// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/atomic_file.h"

#include <atomic>
#include <chrono>
#include <string>

#include "os/atomic_file_system.h"

namespace vessaro::os::detail {

std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string suffix = std::to_string(ProcessId()) + "-" + std::to_string(counter++) + "-" +
                               std::to_string(ticks % 1000000);
    // Cut short, so that a name near the file system's limit still leaves room for the suffix.
    std::filesystem::path name = ".";
    name += target.filename().native().substr(0, 200);
    name += ".vessaro-" + suffix;
    return target.parent_path() / name;
}

} // namespace vessaro::os::detail
