// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a dump file, or standard input, whole and within the size a dump can have. A named
// pipe is read as long as data keeps coming; one that stays silent is given up on, so that no
// file makes the caller wait for ever.
#pragma once

#include <chrono>
#include <string>
#include <variant>

namespace vessaro::cards {

enum class FileFailure {
    CannotOpen, // missing, unreadable, a folder, a device, a pipe that stays silent
    TooLarge,   // over kMaxDumpFileBytes; nothing past the limit was read
    Empty,      // no byte at all
};

struct FileError {
    FileFailure failure;
    std::string message; // "FILE: …", Simplified Chinese, the name escaped as EscapedName does
};

using FileContent = std::variant<std::string, FileError>;

// How long a pipe may stay silent before it is given up on.
inline constexpr std::chrono::seconds kPipeSilenceLimit{5};

// "-" reads standard input, for as long as it takes.
FileContent ReadDumpFile(const std::string& path);

} // namespace vessaro::cards
