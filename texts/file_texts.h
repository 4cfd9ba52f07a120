// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of a file that cannot be read whole (a dump, a key file, a profile, a
// master key) or written: the cards library carries a code and its parameters out (FileError,
// FileWriteError), and the sentence comes from here, for both front ends and the tests.
#pragma once

#include <cstddef>
#include <string>

namespace vessaro::texts {

// What a small file is to be, for the words said of one that is not.
enum class FileKind {
    Dump,    // 卡片数据
    Profile, // 发卡配置
    KeyFile, // 密码文件
};

enum class FileText {
    NotFound,         // no such file
    NoReadPermission, // the user may not read it
    IsFolder,         // a folder, not a file
    ReadFailed,       // an input/output error
    HeldExclusively,  // another program holds it for itself (Windows)
    CannotOpen,       // another system error: `error`, in the errno table's words
    CharacterDevice,  // a character device, not a file of `kind`
    BlockDevice,      // a block device, not a file of `kind`
    Socket,           // a socket, not a file of `kind`
    Pipe,             // a pipe where only files are read, not a file of `kind`
    NotRegular,       // anything else that is no regular file
    PipeSilent,       // a pipe with no data for `seconds`
    PipeTooSlow,      // a pipe not read whole within `seconds`; `size` bytes had come
    TooLargeFile,     // a file of `size` bytes, over `limit`, not read: no file of `kind`
    TooLargeStream,   // a stream that went past `limit`: no file of `kind`
    Empty,            // no byte at all, said in the words of `kind`
};

struct FileTextParams {
    std::string name{};             // the file's name as shown, escaped
    FileKind kind = FileKind::Dump; // what the file should be
    int error = 0;                  // an errno value (texts/system_error_texts.h says it)
    int seconds = 0;
    std::size_t size = 0;
    std::size_t limit = 0; // bytes
};

std::string Sentence(FileText text, const FileTextParams& params);

// Why a file could not be written; each is said after "NAME: 无法写入：", and, where the old file
// is still there as it was, followed by "；原文件未改动".
enum class WriteText {
    NoWritePermission,       // the user may not write there (is `folder` read-only?)
    ReadOnlyFile,            // the file's own mode denies writing
    WriteProtected,          // the disk is write-protected (Windows)
    FileInUse,               // another program holds the file open (Windows)
    IsFolder,                // the path is a folder
    FolderMissing,           // `folder` does not exist
    Immutable,               // the file is flagged immutable (chattr +i)
    AppendOnly,              // the file is flagged append-only (chattr +a)
    FolderFlagged,           // `folder` is flagged immutable or append-only
    StickyFolder,            // `folder` has the sticky bit, and the file is another's
    SystemError,             // another system error: `error`, in the errno table's words
    PipeNoReader,            // a pipe no program came to read within `seconds`
    PipeReaderStopped,       // a pipe whose reader stopped reading for `seconds`
    PipeClosedEarly,         // a pipe whose reader closed it before the end
    AttributesUnreadable,    // the old file's extended attributes could not be listed (`error`)
    AttributeUnreadable,     // the old file's `attribute` could not be read (`error`)
    AttributeNotCarried,     // the old file's `attribute` could not be given to the new (`error`)
    NewAttributesUnreadable, // the new file's extended attributes could not be listed (`error`)
    InheritedNotRemoved,     // the `attribute` the new file took from its folder stays (`error`)
    LockFailed,              // the file could not be locked: `error`, in the errno table's words
    Busy,                    // another program kept changing it for `seconds`
};

struct WriteTextParams {
    std::string name{};      // the file's name as shown, escaped
    std::string folder{};    // its folder as shown, quoted; empty for the current folder
    std::string attribute{}; // an extended attribute's name as shown, quoted
    bool acl = false;        // that attribute is the file's access control list
    int error = 0;           // an errno value (texts/system_error_texts.h says it)
    int seconds = 0;
    bool originalKept = false; // the old file is still there, unchanged
};

std::string Sentence(WriteText text, const WriteTextParams& params);

} // namespace vessaro::texts
