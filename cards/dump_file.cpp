// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_file.h"

#include <cerrno>

#include "cards/display_text.h"
#include "cards/dump_readers.h"
#include "os/limited_read.h"

namespace vessaro::cards {
namespace {

using texts::FileText;
using texts::FileTextParams;

FileError Failure(FileFailure failure, const std::string& name, FileText text,
                  FileTextParams params = {}) {
    params.name = EscapedName(name);
    return {failure, text, std::move(params)};
}

// The errno goes with every code, also where the code alone says it.
FileError OpenFailure(const std::string& name, int error) {
    const auto failure = [&](FileText text) {
        return Failure(FileFailure::CannotOpen, name, text, {.error = error});
    };
    switch (error) {
    case ENOENT:
        return failure(FileText::NotFound);
    case EACCES:
    case EPERM:
        return failure(FileText::NoReadPermission);
    case EISDIR:
        return failure(FileText::IsFolder);
    case EBUSY:
        return failure(FileText::HeldExclusively);
    case EIO:
        return failure(FileText::ReadFailed);
    default:
        return failure(FileText::CannotOpen);
    }
}

// Anything but a file or a pipe: reading it as a dump makes no sense, and a device may wait
// for ever or never end.
FileError NotAFile(const std::string& name, os::FileType type, const SmallFile& kind) {
    const FileTextParams noun{.kind = kind.kind};
    switch (type) {
    case os::FileType::Folder:
        return Failure(FileFailure::CannotOpen, name, FileText::IsFolder);
    case os::FileType::CharacterDevice:
        return Failure(FileFailure::CannotOpen, name, FileText::CharacterDevice, noun);
    case os::FileType::BlockDevice:
        return Failure(FileFailure::CannotOpen, name, FileText::BlockDevice, noun);
    case os::FileType::Socket:
        return Failure(FileFailure::CannotOpen, name, FileText::Socket, noun);
    case os::FileType::Pipe:
        return Failure(FileFailure::CannotOpen, name, FileText::Pipe, noun);
    default:
        return Failure(FileFailure::CannotOpen, name, FileText::NotRegular);
    }
}

// `size` is a file's, known before anything was read or as it was opened; a stream was read to
// one byte past the limit.
FileError TooLarge(const std::string& name, std::optional<std::size_t> size,
                   const SmallFile& kind) {
    FileTextParams params{.kind = kind.kind, .limit = kind.limit};
    if (!size)
        return Failure(FileFailure::TooLarge, name, FileText::TooLargeStream, std::move(params));
    params.size = *size;
    return Failure(FileFailure::TooLarge, name, FileText::TooLargeFile, std::move(params));
}

FileContent Judged(const std::string& name, os::LimitedRead read, const SmallFile& kind) {
    switch (read.end) {
    case os::ReadEnd::Failed:
        return OpenFailure(name, read.error);
    case os::ReadEnd::Refused:
        return NotAFile(name, read.type, kind);
    case os::ReadEnd::Silent:
        return Failure(FileFailure::CannotOpen, name, FileText::PipeSilent,
                       {.seconds = static_cast<int>(kPipeSilenceLimit.count())});
    case os::ReadEnd::TooSlow:
        return Failure(
            FileFailure::CannotOpen, name, FileText::PipeTooSlow,
            {.seconds = static_cast<int>(kPipeReadLimit.count()), .size = read.content.size()});
    case os::ReadEnd::TooLarge:
        return TooLarge(name, read.size, kind);
    case os::ReadEnd::Whole:
        break;
    }
    if (read.content.empty())
        return Failure(FileFailure::Empty, name, FileText::Empty, {.kind = kind.kind});
    return std::move(read.content);
}

} // namespace

const SmallFile kDumpFile{kMaxDumpFileBytes, texts::FileKind::Dump, true};

FileContent ReadDumpFile(const std::string& path) {
    return ReadSmallFile(path, kDumpFile);
}

FileContent ReadSmallFile(const std::string& path, const SmallFile& kind) {
    if (path == "-")
        return Judged("-", os::ReadStandardInputWithLimit(kind.limit), kind);
    return Judged(
        path,
        os::ReadFileWithLimit(path, kind.limit, kind.pipes, {kPipeSilenceLimit, kPipeReadLimit}),
        kind);
}

} // namespace vessaro::cards
