// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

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

// What Windows has for 0600: an ACL of its own that gives the user the program runs as, who owns
// the file, and the administrators full control, and takes nothing from the folder's, which may
// let others in (a shared folder, a USB stick's). The master key's check accepts just these.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() = default;
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
    ~OwnerOnlySecurity() { LocalFree(descriptor_); }

    // 0, or the errno of what failed.
    int Make() {
        std::wstring user;
        if (const int error = UserSid(user); error != 0)
            return error;
        // O: the owner; D:P a protected DACL, which inherits nothing; FA full access; BA the
        // administrators.
        const std::wstring sddl = L"O:" + user + L"D:P(A;;FA;;;" + user + L")(A;;FA;;;BA)";
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &descriptor_, nullptr))
            return LastSystemError();
        attributes_.lpSecurityDescriptor = descriptor_;
        return 0;
    }

    SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    static int UserSid(std::wstring& sid) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return LastSystemError();
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        wchar_t* text = nullptr;
        const bool got =
            size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
        const int error = got ? 0 : LastSystemError();
        CloseHandle(token);
        if (got) {
            sid = text;
            LocalFree(text);
        }
        return error;
    }

    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// The temporary file, written and on the disk; 0 or the errno of what failed.
int WriteTemporary(const fs::path& temporary, std::string_view bytes,
                   SECURITY_ATTRIBUTES* security) {
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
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
    OwnerOnlySecurity ownerOnly;
    if (access == NewFileAccess::OwnerOnly) {
        if (const int error = ownerOnly.Make(); error != 0)
            return Reason(error, target);
    }
    RemovedIfInterrupted cleanup;
    fs::path temporary;
    int error = detail::CreateTemporary(target, temporary, cleanup, [&](const fs::path& name) {
        return WriteTemporary(name, bytes, ownerOnly.Attributes());
    });
    if (error == 0) {
        // ReplaceFileW would give a secret's file the ACL of the one it replaces; a rename over
        // it keeps the owner's own.
        const BOOL replaced =
            exists && access == NewFileAccess::AsUmaskAllows
                ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                : MoveFileExW(temporary.c_str(), target.c_str(),
                              MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0));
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
