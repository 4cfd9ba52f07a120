// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that it is either the old one or the whole new one, never half of either:
// the bytes go to a temporary file beside it, reach the disk, then replace it by a rename. A
// symlink stays a symlink and its target is replaced; the file keeps its mode, its extended
// attributes and ACL (and owner and group where the user may set them), and where an attribute
// cannot be kept nothing is written; a new file gets 0666 less the umask. A file that holds
// secrets (keys in the clear) is its owner's alone: 0600 when new, and a replaced one loses what
// its mode gave the group and others. SIGINT, SIGTERM or
// SIGHUP during the write remove the temporary file before they end the program. What is no
// regular file (a device, a FIFO) is written to directly, as a shell's redirection would; a FIFO
// is waited on for a reader, and a reader that stops, for kPipeSilenceLimit at most.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cards/display_text.h"
#include "texts/file_texts.h"

namespace vessaro::cards {

// Why a file was not written, by its code and parameters; `message` is its sentence from the
// shared table (texts/file_texts.h), "PATH: 无法写入：…", saying what became of the file.
struct FileWriteError {
    std::string message;
    texts::WriteText text{};
    texts::WriteTextParams params{};
};

// Why not, before it is said of a file.
struct WriteRefusal {
    texts::WriteText text;
    texts::WriteTextParams params{};
};

inline FileWriteError WriteFailure(const std::string& path, WriteRefusal why) {
    why.params.name = EscapedName(path);
    std::string message = texts::Sentence(why.text, why.params);
    return {std::move(message), why.text, std::move(why.params)};
}

// Who may read the file: as the umask allows a new one (an existing file keeps the mode it has),
// or only its owner, whether new or replaced.
enum class NewFileAccess { AsUmaskAllows, OwnerOnly };

// nullopt once every byte is written.
std::optional<FileWriteError>
WriteFileAtomically(const std::string& path, std::string_view bytes,
                    NewFileAccess newFileAccess = NewFileAccess::AsUmaskAllows);

} // namespace vessaro::cards
