// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a dump file, or standard input, whole and within the size a dump can have.
#pragma once

#include <istream>
#include <string>
#include <variant>

namespace vessaro::cards {

enum class FileFailure {
    CannotOpen, // missing, unreadable, a folder
    TooLarge,   // over kMaxDumpFileBytes; nothing past the limit was read
};

struct FileError {
    FileFailure failure;
    std::string message; // "FILE: …", UTF-8
};

using FileContent = std::variant<std::string, FileError>;

// "-" reads standard input.
FileContent ReadDumpFile(const std::string& path);
FileContent ReadDumpStream(std::istream& in, const std::string& name);

} // namespace vessaro::cards
