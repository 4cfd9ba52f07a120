// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/private_file.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::os {
namespace {

constexpr ACCESS_MASK kReadOrWrite = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                     GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC |
                                     WRITE_OWNER;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(sid, type) != FALSE;
}

// Whether an entry of the ACL grants reading or writing to someone other than the owner,
// SYSTEM or the administrators.
OthersAccess OthersOf(HANDLE file) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return OthersAccess::Unknown;
    OthersAccess others = OthersAccess::No;
    if (!dacl || !owner) {
        others = dacl ? OthersAccess::Unknown : OthersAccess::Yes; // no DACL: everyone
    } else {
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* entry = nullptr;
            if (!GetAce(dacl, i, &entry)) {
                others = OthersAccess::Unknown;
                break;
            }
            const auto* header = static_cast<const ACE_HEADER*>(entry);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
                continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            PSID sid = &allowed->SidStart;
            if ((allowed->Mask & kReadOrWrite) == 0 || EqualSid(sid, owner) ||
                IsWellKnown(sid, WinLocalSystemSid) ||
                IsWellKnown(sid, WinBuiltinAdministratorsSid))
                continue;
            others = OthersAccess::Yes;
            break;
        }
    }
    LocalFree(descriptor);
    return others;
}

} // namespace

PrivateFile ReadPrivateFile(const std::string& path, std::size_t limit) {
    PrivateFile file;
    const HANDLE handle = CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        file.error = LastSystemError();
        return file;
    }
    file.opened = true;
    BY_HANDLE_FILE_INFORMATION info{};
    file.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                   GetFileInformationByHandle(handle, &info) &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (file.regular) {
        file.others = OthersOf(handle);
        file.content.resize(limit);
        DWORD length = 0;
        if (!ReadFile(handle, file.content.data(), static_cast<DWORD>(limit), &length, nullptr))
            file.error = LastSystemError();
        file.content.resize(length);
    }
    CloseHandle(handle);
    return file;
}

} // namespace vessaro::os
