// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/path.h"

namespace vessaro::os {

std::filesystem::path PathFromUtf8(std::string_view name) {
    return std::filesystem::path(std::string(name));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.native();
}

} // namespace vessaro::os
