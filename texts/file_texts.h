// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of a file that cannot be read whole (a dump, a key file, a profile, a
// master key): the cards library carries a code and its parameters out (FileError), and the
// sentence comes from here, for both front ends and the tests.
#pragma once

#include <cstddef>
#include <string>

namespace vessaro::texts {

enum class FileText {
    NotFound,         // no such file
    NoReadPermission, // the user may not read it
    IsFolder,         // a folder, not a file
    ReadFailed,       // an input/output error
    HeldExclusively,  // another program holds it for itself (Windows)
    CannotOpen,       // another system error: `error`, said as `reason`
    CharacterDevice,  // a character device, not a `noun` file
    BlockDevice,      // a block device, not a `noun` file
    Socket,           // a socket, not a `noun` file
    Pipe,             // a pipe where only files are read, not a `noun` file
    NotRegular,       // anything else that is no regular file
    PipeSilent,       // a pipe with no data for `seconds`
    PipeTooSlow,      // a pipe not read whole within `seconds`; `size` bytes had come
    TooLargeFile,     // a file of `size` bytes, over `limit`, not read; then `notThis`
    TooLargeStream,   // a stream that went past `limit`; then `notThis`
    Empty,            // no byte at all: `notThis` says so in the kind's words
};

struct FileTextParams {
    std::string name{};    // the file's name as shown, escaped
    std::string noun{};    // what the file should be: "卡片数据", "发卡配置", …
    std::string notThis{}; // the kind's own words for an empty or too large one
    std::string reason{};  // the errno table's words for `error`
    int error = 0;         // an errno value
    int seconds = 0;
    std::size_t size = 0;
    std::size_t limit = 0; // bytes
};

std::string Sentence(FileText text, const FileTextParams& params);

} // namespace vessaro::texts
