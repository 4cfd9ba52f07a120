// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a small file, or standard input, whole and within a limit: a larger file is known by
// its size before anything is read, and a stream is read no further than past the limit. A
// named pipe is opened without waiting for a writer and read as long as data keeps coming; one
// that stays silent, or trickles for too long, is given up on, so that no file makes the caller
// wait for ever. Devices and sockets are not read.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vessaro::os {

// What a name stands for, as far as reading it goes.
enum class FileType { Regular, Pipe, Folder, CharacterDevice, BlockDevice, Socket, Other };

enum class ReadEnd {
    Whole,    // every byte, within the limit
    TooLarge, // more than the limit: the file's size said so, or the stream went on past it
    Refused,  // not a regular file, nor a pipe where pipes are read: `type` says what it is
    Failed,   // opening or reading failed: errno's value in `error`
    Silent,   // a pipe sent nothing for the silence limit
    TooSlow,  // a pipe took longer than the whole read may
};

struct PipeLimits {
    std::chrono::milliseconds silence; // at a time
    std::chrono::milliseconds total;   // in all
};

struct LimitedRead {
    ReadEnd end = ReadEnd::Whole;
    int error = 0;
    FileType type = FileType::Regular;
    std::optional<std::size_t> size{}; // a regular file's, as the system gave it
    std::string content{};             // what was read: past the limit by a chunk at most
};

// The file the path (UTF-8) names: a regular file, or a named pipe where `readPipes`.
LimitedRead ReadFileWithLimit(const std::string& path, std::size_t limit, bool readPipes,
                              PipeLimits pipeLimits);
// Standard input, for as long as it takes.
LimitedRead ReadStandardInputWithLimit(std::size_t limit);

} // namespace vessaro::os
