// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a dump file, or standard input, whole and within the size a dump can have. A named
// pipe is read as long as data keeps coming; one that stays silent is given up on, so that no
// file makes the caller wait for ever.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

#include "texts/file_texts.h"

namespace vessaro::cards {

enum class FileFailure {
    CannotOpen, // missing, unreadable, a folder, a device, a pipe that stays silent
    TooLarge,   // over kMaxDumpFileBytes; nothing past the limit was read
    Empty,      // no byte at all
};

// What went wrong, by its code and parameters (the name escaped as EscapedName does); the front
// ends say it with texts::Sentence (texts/file_texts.h), "FILE: …".
struct FileError {
    FileFailure failure;
    texts::FileText text{};
    texts::FileTextParams params{};
};

using FileContent = std::variant<std::string, FileError>;

// How long a pipe may stay silent before it is given up on, and how long it may take in all.
inline constexpr std::chrono::seconds kPipeSilenceLimit{5};
inline constexpr std::chrono::seconds kPipeReadLimit{60};

// What a small file is to be, for its limit and its messages.
struct SmallFile {
    std::size_t limit;    // bytes; a larger file is TooLarge
    texts::FileKind kind; // what it should be, in the messages
    bool pipes = true;    // a named pipe is read while data comes; else refused
};

// A dump: 1 MiB at most.
extern const SmallFile kDumpFile;

// A small file read whole within its limit (dumps, key files, profiles, master keys); "-" reads
// standard input, for as long as it takes.
FileContent ReadSmallFile(const std::string& path, const SmallFile& kind);

// "-" reads standard input, for as long as it takes.
FileContent ReadDumpFile(const std::string& path);

} // namespace vessaro::cards
