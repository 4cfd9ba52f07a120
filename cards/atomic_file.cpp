// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/atomic_file.h"

#include <cerrno>

#include "cards/display_text.h"
#include "cards/dump_file.h"
#include "os/path.h"

namespace vessaro::cards {
namespace {

namespace fs = std::filesystem;

using os::WriteFault;
using texts::WriteText;

// A folder as the sentences show it; empty for the current folder.
WriteRefusal InFolder(WriteText text, const fs::path& folder) {
    return {text,
            {.folder = folder.empty() ? std::string() : Quoted(os::Utf8FromPath(folder), 80)}};
}

// The errno goes with every code, also where the code alone says it.
WriteRefusal SystemReason(int error, const fs::path& folder) {
    WriteRefusal why{WriteText::SystemError, {.error = error}};
    switch (error) {
    case EACCES:
        why = InFolder(WriteText::NoWritePermission, folder);
        break;
    case ENOENT:
        why = InFolder(WriteText::FolderMissing, folder);
        break;
    case EISDIR:
        why.text = WriteText::IsFolder;
        break;
    default:
        break;
    }
    why.params.error = error;
    return why;
}

WriteRefusal AttributeReason(WriteText text, const os::WriteFailure& failure) {
    return {text,
            {.attribute = failure.attribute.empty() ? std::string() : Quoted(failure.attribute, 80),
             .acl = failure.attributeIsAcl,
             .error = failure.error}};
}

WriteRefusal Reason(const os::WriteFailure& failure) {
    const int seconds = static_cast<int>(kPipeSilenceLimit.count());
    switch (failure.fault) {
    case WriteFault::System:
        return SystemReason(failure.error, failure.folder);
    case WriteFault::ReadOnlyFile:
        return {WriteText::ReadOnlyFile};
    case WriteFault::WriteProtected:
        return {WriteText::WriteProtected};
    case WriteFault::InUse:
        return {WriteText::FileInUse};
    case WriteFault::Immutable:
        return {WriteText::Immutable};
    case WriteFault::AppendOnly:
        return {WriteText::AppendOnly};
    case WriteFault::FolderFlagged:
        return InFolder(WriteText::FolderFlagged, failure.folder);
    case WriteFault::StickyFolder:
        return InFolder(WriteText::StickyFolder, failure.folder);
    case WriteFault::PipeNoReader:
        return {WriteText::PipeNoReader, {.seconds = seconds}};
    case WriteFault::PipeReaderStopped:
        return {WriteText::PipeReaderStopped, {.seconds = seconds}};
    case WriteFault::PipeClosedEarly:
        return {WriteText::PipeClosedEarly};
    case WriteFault::AttributesUnreadable:
        return AttributeReason(WriteText::AttributesUnreadable, failure);
    case WriteFault::AttributeUnreadable:
        return AttributeReason(WriteText::AttributeUnreadable, failure);
    case WriteFault::AttributeNotCarried:
        return AttributeReason(WriteText::AttributeNotCarried, failure);
    case WriteFault::NewAttributesUnreadable:
        return AttributeReason(WriteText::NewAttributesUnreadable, failure);
    case WriteFault::InheritedNotRemoved:
        return AttributeReason(WriteText::InheritedNotRemoved, failure);
    }
    return SystemReason(failure.error, failure.folder);
}

} // namespace

std::optional<FileWriteError> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                  NewFileAccess newFileAccess) {
    const auto failure = os::WriteFileAtomically(path, bytes, newFileAccess, kPipeSilenceLimit);
    if (!failure)
        return std::nullopt;
    WriteRefusal why = Reason(*failure);
    why.params.originalKept = failure->originalKept;
    return WriteFailure(path, std::move(why));
}

} // namespace vessaro::cards
