// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that it is either the old one or the whole new one, never half of either:
// the bytes go to a temporary file beside it, reach the disk, then replace it by a rename. A
// symlink stays a symlink and its target is replaced; the file keeps its mode (and owner and
// group where the user may set them); a new file gets 0666 less the umask. What is no regular
// file (a device, a FIFO) is written to directly, as a shell's redirection would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vessaro::cards {

struct FileWriteError {
    std::string message; // "PATH: 无法写入：…", UTF-8, says why and what became of the file
};

// nullopt once every byte is written.
std::optional<FileWriteError> WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace vessaro::cards
