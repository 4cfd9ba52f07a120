// SPDX-License-Identifier: GPL-3.0-or-later
// A file's extended attributes, which a file that replaces it must carry as well: its ACL
// (system.posix_acl_access, whose mask the mode's group bits show), labels, the user.
// attributes other programs keep there.
#pragma once

#include <optional>
#include <string>

#include "cards/atomic_file.h"

namespace vessaro::cards {

// Gives the file open as `to` the extended attributes of the file at `from`, exactly: each of
// them, and none it has beyond them but the security labels the system itself gave it. nullopt
// once done; otherwise why not, naming the attribute (AttributeNotCarried: "无法把原文件的扩展属性
// “user.origin”带到新文件（没有权限）").
std::optional<WriteRefusal> CopyExtendedAttributes(const std::string& from, int to);

} // namespace vessaro::cards
