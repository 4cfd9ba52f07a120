// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a small file that holds a secret (a master key), and whether others than its owner
// may read or change it: the mode's group and other bits on POSIX; on Windows the file's ACL,
// where only the owner, SYSTEM and the administrators may have access.
#pragma once

#include <cstddef>
#include <string>

namespace vessaro::os {

enum class OthersAccess { No, Yes, Unknown };

struct PrivateFile {
    bool opened = false;
    int error = 0;       // errno's value when the file could not be opened or read
    bool regular = true; // false for a folder, a device, a pipe: nothing was read
    OthersAccess others = OthersAccess::Unknown;
    std::string content; // at most `limit` bytes
};

PrivateFile ReadPrivateFile(const std::string& path, std::size_t limit);

} // namespace vessaro::os
