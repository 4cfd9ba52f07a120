// SPDX-License-Identifier: GPL-3.0-or-later
// File names travel through the program as UTF-8 text (what the command line and the windows
// give, what messages show); the system calls take them as paths. On POSIX the bytes are the
// name as they are; on Windows they are UTF-16, so that a name with Chinese characters is the
// same name whatever the system's code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vessaro::os {

std::filesystem::path PathFromUtf8(std::string_view name);
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace vessaro::os
