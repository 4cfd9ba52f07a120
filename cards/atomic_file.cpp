// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/atomic_file.h"

#include "cards/display_text.h"
#include "cards/system_error.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vessaro::cards {
namespace {

namespace fs = std::filesystem;

// A symlink's target, followed through chains of links; the path itself otherwise.
fs::path FinalTarget(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)) || error)
            break;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

std::string FolderName(const fs::path& folder) {
    return folder.empty() ? std::string("当前文件夹") : "文件夹 " + Quoted(folder.string(), 80);
}

std::string Reason(int error, const fs::path& folder) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有写入权限（" + FolderName(folder) + "只读？）";
    case EROFS:
        return FolderName(folder) + "所在的文件系统只读";
    case ENOSPC:
    case EDQUOT:
        return "磁盘已满";
    case EFBIG:
        return "文件超过了允许的大小";
    case ENOENT:
        return FolderName(folder) + "不存在";
    case EISDIR:
        return "这是一个文件夹";
    case EIO:
        return "设备读写出错";
    default:
        return SystemErrorText(error);
    }
}

class Failure {
public:
    Failure(const std::string& path, bool originalKept) : path_(path), kept_(originalKept) {}
    FileWriteError operator()(const std::string& reason) const {
        return {EscapedName(path_) + ": 无法写入：" + reason + (kept_ ? "；原文件未改动" : "")};
    }

private:
    std::string path_;
    bool kept_;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<FileWriteError> WriteDirectly(const fs::path& target, std::string_view bytes,
                                            const Failure& fail) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return fail(Reason(errno, target.parent_path()));
    const bool written = WriteAll(fd, bytes);
    const int writeError = errno;
    if (::close(fd) != 0 && written)
        return fail(Reason(errno, target.parent_path()));
    if (!written)
        return fail(Reason(writeError, target.parent_path()));
    return std::nullopt;
}

// A name beside the target that no other writer picks: the process, a counter and the clock.
fs::path TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                               std::to_string(ticks % 1000000);
    // Cut short, so that a name near the file system's limit still leaves room for the suffix.
    const std::string name = target.filename().string().substr(0, 200);
    return target.parent_path() / ("." + name + ".vessaro-" + suffix);
}

// Creates the temporary file; a new file's mode is 0666 less the umask, as the kernel applies.
int CreateTemporary(const fs::path& target, fs::path& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void KeepOwnerAndMode(int fd, const struct stat& old) {
    // An owner only root may give; the group where the user belongs to it. Where neither may be
    // kept the new file is the user's, as any file the user writes. The mode comes last, as a
    // change of owner clears the set-id bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        errno = 0;
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        errno = 0;
}

void SyncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

std::optional<FileWriteError> Replace(const fs::path& target, const struct stat* old,
                                      std::string_view bytes, const Failure& fail) {
    const fs::path folder = target.parent_path();
    fs::path temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0)
        return fail(Reason(errno, folder));
    if (old)
        KeepOwnerAndMode(fd, *old);
    int error = 0;
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return fail(Reason(error, folder));
    }
    SyncFolder(folder);
    return std::nullopt;
}

} // namespace

std::optional<FileWriteError> WriteFileAtomically(const std::string& path, std::string_view bytes) {
    const fs::path target = FinalTarget(path);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            return Failure(path, false)(Reason(errno, target.parent_path()));
        return Replace(target, nullptr, bytes, Failure(path, false));
    }
    if (S_ISDIR(old.st_mode))
        return Failure(path, false)("这是一个文件夹");
    const Failure fail(path, true);
    if (!S_ISREG(old.st_mode))
        return WriteDirectly(target, bytes, Failure(path, false));
    if (::access(target.c_str(), W_OK) != 0)
        return fail("文件只读");
    return Replace(target, &old, bytes, fail);
}

} // namespace vessaro::cards
