// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/extended_attributes.h"

#include <algorithm>
#include <cerrno>
#include <sys/xattr.h>
#include <vector>

namespace vessaro::os {
namespace {

// The call's answer for a buffer of `size` bytes: what it needs, or -1 with errno.
template <typename Call> std::optional<std::string> Fetched(Call call) {
    // The attributes may change between asking for the size and reading; a few tries are
    // enough for anything but a file rewritten without pause.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t needed = call(nullptr, 0);
        if (needed < 0)
            return std::nullopt;
        std::string buffer(static_cast<std::size_t>(needed), '\0');
        const ssize_t got = call(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find('\0', at), list.size());
        if (end > at)
            names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

std::optional<std::vector<std::string>> NamesOfFile(const std::string& path) {
    const auto list =
        Fetched([&](char* to, std::size_t size) { return ::listxattr(path.c_str(), to, size); });
    if (!list)
        return std::nullopt;
    return Names(*list);
}

std::optional<std::vector<std::string>> NamesOfOpen(int fd) {
    const auto list =
        Fetched([&](char* to, std::size_t size) { return ::flistxattr(fd, to, size); });
    if (!list)
        return std::nullopt;
    return Names(*list);
}

std::optional<WriteFailure> Failed(WriteFault fault, int error, const std::string& name = {}) {
    return WriteFailure{.fault = fault,
                        .error = error,
                        .attribute = name,
                        .attributeIsAcl = name == "system.posix_acl_access"};
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The system labels a new file itself (SELinux, Smack); such a label is neither the old file's
// nor the user's to take away.
bool GivenBySystem(const std::string& name) {
    return name.starts_with("security.");
}

} // namespace

std::optional<WriteFailure> CopyExtendedAttributes(const std::string& from, int to) {
    const auto names = NamesOfFile(from);
    if (!names) {
        const int error = errno;
        return error == ENOTSUP ? std::nullopt : Failed(WriteFault::AttributesUnreadable, error);
    }
    for (const std::string& name : *names) {
        const auto value = Fetched([&](char* into, std::size_t size) {
            return ::getxattr(from.c_str(), name.c_str(), into, size);
        });
        if (!value) {
            const int error = errno;
            return Failed(WriteFault::AttributeUnreadable, error, name);
        }
        const auto present = Fetched([&](char* into, std::size_t size) {
            return ::fgetxattr(to, name.c_str(), into, size);
        });
        if (present == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
            const int error = errno;
            return Failed(WriteFault::AttributeNotCarried, error, name);
        }
    }
    // A folder's default ACL gives every new file one, which the old file may not have had.
    const auto inherited = NamesOfOpen(to);
    if (!inherited) {
        const int error = errno;
        return error == ENOTSUP ? std::nullopt : Failed(WriteFault::NewAttributesUnreadable, error);
    }
    for (const std::string& name : *inherited)
        if (!Has(*names, name) && !GivenBySystem(name) && ::fremovexattr(to, name.c_str()) != 0) {
            const int error = errno;
            return Failed(WriteFault::InheritedNotRemoved, error, name);
        }
    return std::nullopt;
}

} // namespace vessaro::os
