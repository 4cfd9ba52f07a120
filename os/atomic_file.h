// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that it is either the old one or the whole new one, never half of either:
// the bytes go to a temporary file beside it, reach the disk, then take its place.
// - POSIX: a rename, then the folder synced. A symlink stays a symlink and its target is
//   replaced; the file keeps its mode, its extended attributes and ACL (and owner and group where
//   the user may set them), and where an attribute cannot be kept nothing is written; a new file
//   gets 0666 less the umask. SIGINT, SIGTERM or SIGHUP during the write remove the temporary
//   file before they end the program. What is no regular file (a device, a FIFO) is written to
//   directly, as a shell's redirection would; a FIFO is waited on for a reader, and a reader
//   that stops, for the pipe's silence limit at most.
// - Windows: written through to the disk and flushed, then ReplaceFileW puts it in the target's
//   place, which keeps the target's ACL, owner and attributes; a new file is moved into place
//   with write-through. A secret's file is made with an ACL of its own and moved into place,
//   new or not. Ctrl+C or a closed console during the write remove the temporary file.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vessaro::os {

// Who may read the file: as the umask allows a new one (an existing file keeps the mode it has),
// or only its owner, whether new or replaced (a file that holds secrets: 0600 when new, and a
// replaced one loses what its mode gave the group and others; on Windows an ACL that inherits
// nothing and gives the owner and the administrators alone full control).
enum class NewFileAccess { AsUmaskAllows, OwnerOnly };

// Why a file was not written, as the system tells it.
enum class WriteFault {
    System,         // errno's value in `error`
    ReadOnlyFile,   // the file's own mode or attribute denies writing
    WriteProtected, // the disk is (Windows)
    InUse,          // another program holds the file without sharing it (Windows)
    Immutable,      // chattr +i on the file
    AppendOnly,     // chattr +a on the file
    FolderFlagged,  // chattr +i or +a on the folder
    StickyFolder,   // a sticky folder, and a file neither the user's nor in the user's folder
    PipeNoReader,   // no reader came within the silence limit
    PipeReaderStopped,
    PipeClosedEarly,
    // Extended attributes (`attribute` names one) that could not be carried to the new file:
    AttributesUnreadable,    // the old file's list
    AttributeUnreadable,     // one of the old file's
    AttributeNotCarried,     // one, set on the new file
    NewAttributesUnreadable, // the new file's list
    InheritedNotRemoved,     // one the folder gave the new file, which the old one had not
};

struct WriteFailure {
    WriteFault fault = WriteFault::System;
    int error = 0;
    std::filesystem::path folder{}; // where the file is, or was to be, written
    std::string attribute{};
    bool attributeIsAcl = false; // the attribute holds the file's ACL
    bool originalKept = false;   // a file was there, and is as it was
};

// nullopt once every byte is written. The path is UTF-8.
std::optional<WriteFailure> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                NewFileAccess access,
                                                std::chrono::milliseconds pipeSilenceLimit);

} // namespace vessaro::os
