// SPDX-License-Identifier: GPL-3.0-or-later
// A file's extended attributes, which a file that replaces it must carry as well (POSIX): its
// ACL (system.posix_acl_access, whose mask the mode's group bits show), labels, the user.
// attributes other programs keep there.
#pragma once

#include <optional>
#include <string>

#include "os/atomic_file.h"

namespace vessaro::os {

// Gives the file open as `to` the extended attributes of the file at `from`, exactly: each of
// them, and none it has beyond them but the security labels the system itself gave it. nullopt
// once done; otherwise why not, naming the attribute.
std::optional<WriteFailure> CopyExtendedAttributes(const std::string& from, int to);

} // namespace vessaro::os
