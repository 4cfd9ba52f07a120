// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that it is either the old one or the whole new one, never half of either
// (os/atomic_file.h says how on each system), and why not in the sentences of the shared table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cards/display_text.h"
#include "os/atomic_file.h"
#include "texts/file_texts.h"

namespace vessaro::cards {

// Why a file was not written, by its code and parameters (the name escaped as EscapedName does);
// the front ends say it with texts::Sentence (texts/file_texts.h), "PATH: 无法写入：…", with
// what became of the file.
struct FileWriteError {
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
    return {why.text, std::move(why.params)};
}

// Who may read the file: as the umask allows a new one (an existing file keeps the mode it has),
// or only its owner, whether new or replaced.
using os::NewFileAccess;

// nullopt once every byte is written.
std::optional<FileWriteError>
WriteFileAtomically(const std::string& path, std::string_view bytes,
                    NewFileAccess newFileAccess = NewFileAccess::AsUmaskAllows);

} // namespace vessaro::cards
