// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <windows.h>

#include "os/atomic_file_system.h"
#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::os {
namespace {

namespace fs = std::filesystem;

// Windows tells a write-protected disk and a file another program holds apart from a denial.
WriteFailure Reason(int error, const fs::path& target) {
    const WriteFault fault = error == EROFS   ? WriteFault::WriteProtected
                             : error == EBUSY ? WriteFault::InUse
                                              : WriteFault::System;
    return {.fault = fault, .error = error, .folder = target.parent_path()};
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
        return LastSystemError();
    int error = 0;
    if (!WriteAll(file, bytes) || !FlushFileBuffers(file))
        error = LastSystemError();
    if (!CloseHandle(file) && error == 0)
        error = LastSystemError();
    return error;
}

std::optional<WriteFailure> Replace(const fs::path& target, bool exists, std::string_view bytes,
                                    NewFileAccess access) {
    RemovedIfInterrupted cleanup;
    fs::path temporary;
    int error = detail::CreateTemporary(target, temporary, cleanup, [&](const fs::path& name) {
        return WriteTemporary(name, bytes, access);
    });
    if (error == 0) {
        const BOOL replaced =
            exists ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                   : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!replaced)
            error = LastSystemError();
    }
    if (error != 0) {
        DeleteFileW(temporary.c_str());
        return Reason(error, target);
    }
    return std::nullopt;
}

} // namespace

namespace detail {

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

} // namespace detail

std::optional<WriteFailure> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                NewFileAccess access, std::chrono::milliseconds) {
    const fs::path target = PathFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = LastSystemError();
        if (error != ENOENT ||
            !fs::is_directory(target.parent_path().empty() ? fs::path(L".") : target.parent_path()))
            return Reason(error, target);
        return Replace(target, false, bytes, access);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Reason(EISDIR, target);
    std::optional<WriteFailure> failure =
        attributes & FILE_ATTRIBUTE_READONLY
            ? WriteFailure{.fault = WriteFault::ReadOnlyFile, .folder = target.parent_path()}
            : Replace(target, true, bytes, access);
    if (failure)
        failure->originalKept = true;
    return failure;
}

} // namespace vessaro::os
