// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the bytes go to a temporary file beside the target, written through to the disk and
// flushed, then ReplaceFileW puts it in the target's place, which keeps the target's ACL, owner
// and attributes; a new file is moved into place with write-through. Ctrl+C or a closed console
// during the write remove the temporary file.
#include "cards/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <windows.h>

#include "cards/display_text.h"
#include "cards/interrupted_write.h"
#include "cards/system_error.h"
#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::cards {
namespace {

namespace fs = std::filesystem;

using texts::WriteText;

// A folder as the sentences show it; empty for the current folder.
WriteRefusal InFolder(WriteText text, const fs::path& folder) {
    return {text,
            {.folder = folder.empty() ? std::string() : Quoted(os::Utf8FromPath(folder), 80)}};
}

WriteRefusal Reason(int error, const fs::path& target) {
    const fs::path folder = target.parent_path();
    switch (error) {
    case EACCES:
        return InFolder(WriteText::NoWritePermission, folder);
    case EROFS:
        return {WriteText::WriteProtected};
    case ENOENT:
        return InFolder(WriteText::FolderMissing, folder);
    case EBUSY:
        return {WriteText::FileInUse};
    default:
        return {WriteText::SystemError, {.reason = SystemErrorText(error), .error = error}};
    }
}

class Failure {
public:
    Failure(const std::string& path, bool originalKept) : path_(path), kept_(originalKept) {}
    FileWriteError operator()(WriteRefusal why) const {
        why.params.originalKept = kept_;
        return WriteFailure(path_, std::move(why));
    }

private:
    std::string path_;
    bool kept_;
};

// A name beside the target that no other writer picks: the process, a counter and the clock.
fs::path TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(counter++) + L"-" +
                                std::to_wstring(ticks % 1000000);
    const std::wstring name = target.filename().native().substr(0, 200);
    return target.parent_path() / (L"." + name + L".vessaro-" + suffix);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), part, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// The temporary file, written and on the disk; 0 or the errno of what failed.
int WriteTemporary(const fs::path& temporary, std::string_view bytes, NewFileAccess access) {
    // A secret's file is hidden from the folder's casual listing no more than any file: who may
    // read it is the ACL it inherits from the folder, the user's own under the user's profile.
    (void)access;
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return os::LastSystemError();
    int error = 0;
    if (!WriteAll(file, bytes) || !FlushFileBuffers(file))
        error = os::LastSystemError();
    if (!CloseHandle(file) && error == 0)
        error = os::LastSystemError();
    return error;
}

std::optional<FileWriteError> Replace(const fs::path& target, bool exists, std::string_view bytes,
                                      NewFileAccess access, const Failure& fail) {
    RemovedIfInterrupted cleanup;
    fs::path temporary;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = TemporaryName(target);
        cleanup.Watch(os::Utf8FromPath(temporary));
        error = WriteTemporary(temporary, bytes, access);
        if (error == EEXIST)
            cleanup.Forget(); // the name is another's
    }
    if (error == 0) {
        const BOOL replaced =
            exists ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                   : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!replaced)
            error = os::LastSystemError();
    }
    if (error != 0) {
        DeleteFileW(temporary.c_str());
        return fail(Reason(error, target));
    }
    return std::nullopt;
}

} // namespace

std::optional<FileWriteError> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                  NewFileAccess newFileAccess) {
    const fs::path target = os::PathFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = os::LastSystemError();
        if (error != ENOENT ||
            !fs::is_directory(target.parent_path().empty() ? fs::path(L".") : target.parent_path()))
            return Failure(path, false)(Reason(error, target));
        return Replace(target, false, bytes, newFileAccess, Failure(path, false));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Failure(path, false)({WriteText::IsFolder});
    const Failure fail(path, true);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return fail({WriteText::ReadOnlyFile});
    return Replace(target, true, bytes, newFileAccess, fail);
}

} // namespace vessaro::cards
