// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "os/atomic_file_system.h"
#include "os/extended_attributes.h"
#include "os/path.h"

namespace vessaro::os {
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

WriteFailure Fault(WriteFault fault, const fs::path& target, int error = 0) {
    return {.fault = fault, .error = error, .folder = target.parent_path()};
}

std::optional<std::uint64_t> Attributes(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.empty() ? "." : path.c_str(), 0, STATX_BASIC_STATS, &info) != 0)
        return std::nullopt;
    return info.stx_attributes;
}

// A refusal the mode bits do not explain: a file or folder flagged with chattr, or a folder with
// the sticky bit (as /tmp) where only a file's owner may replace it.
WriteFailure NotPermitted(const fs::path& target) {
    const fs::path folder = target.parent_path();
    const auto file = Attributes(target);
    if (file && (*file & STATX_ATTR_IMMUTABLE))
        return Fault(WriteFault::Immutable, target);
    if (file && (*file & STATX_ATTR_APPEND))
        return Fault(WriteFault::AppendOnly, target);
    const auto held = Attributes(folder);
    if (held && (*held & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)))
        return Fault(WriteFault::FolderFlagged, target);
    struct stat folderInfo {};
    struct stat fileInfo {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) == 0 &&
        (folderInfo.st_mode & S_ISVTX) && ::stat(target.c_str(), &fileInfo) == 0 &&
        fileInfo.st_uid != ::geteuid() && folderInfo.st_uid != ::geteuid())
        return Fault(WriteFault::StickyFolder, target);
    return Fault(WriteFault::System, target, EACCES);
}

WriteFailure Reason(int error, const fs::path& target) {
    return error == EPERM ? NotPermitted(target) : Fault(WriteFault::System, target, error);
}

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

std::optional<WriteFailure> WriteDirectly(const fs::path& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return Reason(errno, target);
    const bool written = WriteAll(fd, bytes);
    const int writeError = errno;
    if (::close(fd) != 0 && written)
        return Reason(errno, target);
    if (!written)
        return Reason(writeError, target);
    return std::nullopt;
}

// Opening a pipe to write waits for a reader, without O_NONBLOCK for ever. It is opened without
// waiting, again and again until a reader comes or the time is up; ENXIO: no reader came.
int OpenPipe(const fs::path& pipe, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() >= deadline)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// The reader may leave the pipe full for the silence limit at a time: a reader that stopped
// cannot hold the writer either. 0, errno, or ETIMEDOUT when the reader stopped.
int WriteToReader(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return errno;
        pollfd room{fd, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(limit.count()));
        if (ready == 0)
            return ETIMEDOUT;
        if (ready < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

// A reader that closes the pipe early fails the write with EPIPE and sends SIGPIPE, which
// would end the program without a word: the signal is held back while writing, then dropped.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        held_ =
            ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_) == 0 && !sigismember(&before_, SIGPIPE);
    }
    ~SigpipeHeld() {
        if (!held_)
            return;
        const timespec now{0, 0};
        while (::sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{}, before_{};
    bool held_ = false;
};

WriteFailure PipeReason(int error, const fs::path& pipe) {
    switch (error) {
    case ENXIO:
        return Fault(WriteFault::PipeNoReader, pipe);
    case ETIMEDOUT:
        return Fault(WriteFault::PipeReaderStopped, pipe);
    case EPIPE:
        return Fault(WriteFault::PipeClosedEarly, pipe);
    default:
        return Reason(error, pipe);
    }
}

std::optional<WriteFailure> WriteToPipe(const fs::path& pipe, std::string_view bytes,
                                        std::chrono::milliseconds limit) {
    const SigpipeHeld held;
    const int fd = OpenPipe(pipe, limit);
    if (fd < 0)
        return PipeReason(errno, pipe);
    const int error = WriteToReader(fd, bytes, limit);
    ::close(fd);
    if (error != 0)
        return PipeReason(error, pipe);
    return std::nullopt;
}

void KeepOwner(int fd, const struct stat& old) {
    // An owner only root may give; the group where the user belongs to it. Where neither may be
    // kept the new file is the user's, as any file the user writes.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        errno = 0;
}

// What the old file had beyond its bytes. A change of owner and each write clear the set-id
// bits and file capabilities, so this comes after both; the mode comes last and sets the ACL's
// mask as the old file's group bits showed it (none, for a secret's file: what the ACL names
// others is masked off too). Returns why not, when an attribute stays behind.
std::optional<WriteFailure> KeepAttributesAndMode(int fd, const fs::path& target,
                                                  const struct stat& old, NewFileAccess access) {
    if (auto refused = CopyExtendedAttributes(target.string(), fd)) {
        refused->folder = target.parent_path();
        return refused;
    }
    const mode_t kept = access == NewFileAccess::OwnerOnly ? 0700 : 07777;
    if (::fchmod(fd, old.st_mode & kept) != 0)
        errno = 0;
    return std::nullopt;
}

void SyncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// A new file's mode is 0666 (or 0600) less the umask, as the kernel applies.
std::optional<WriteFailure> Replace(const fs::path& target, const struct stat* old,
                                    std::string_view bytes, NewFileAccess access) {
    RemovedIfInterrupted cleanup;
    fs::path temporary;
    const mode_t newMode = access == NewFileAccess::OwnerOnly ? 0600 : 0666;
    int fd = -1;
    if (const int error = detail::CreateTemporary(
            target, temporary, cleanup,
            [&](const fs::path& name) {
                fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newMode);
                return fd >= 0 ? 0 : errno;
            });
        error != 0)
        return Reason(error, target);
    if (old)
        KeepOwner(fd, *old);
    int error = 0;
    std::optional<WriteFailure> refused;
    if (!WriteAll(fd, bytes))
        error = errno;
    if (error == 0 && old)
        refused = KeepAttributesAndMode(fd, target, *old, access);
    if (error == 0 && !refused && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && !refused && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0 || refused) {
        ::unlink(temporary.c_str());
        return refused ? *refused : Reason(error, target);
    }
    SyncFolder(target.parent_path());
    return std::nullopt;
}

// access()'s answer: a mode that denies writing, or a read-only mount or a chattr flag, each said
// for what it is.
WriteFailure CannotWrite(int error, const fs::path& target) {
    return error == EACCES ? Fault(WriteFault::ReadOnlyFile, target) : Reason(error, target);
}

std::optional<WriteFailure> Kept(std::optional<WriteFailure> failure) {
    if (failure)
        failure->originalKept = true;
    return failure;
}

} // namespace

namespace detail {

unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace detail

std::optional<WriteFailure> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                NewFileAccess access,
                                                std::chrono::milliseconds pipeSilenceLimit) {
    const fs::path target = FinalTarget(PathFromUtf8(path));
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            return Reason(errno, target);
        return Replace(target, nullptr, bytes, access);
    }
    if (S_ISDIR(old.st_mode))
        return Fault(WriteFault::System, target, EISDIR);
    if (S_ISFIFO(old.st_mode))
        return WriteToPipe(target, bytes, pipeSilenceLimit);
    if (!S_ISREG(old.st_mode))
        return WriteDirectly(target, bytes);
    if (::access(target.c_str(), W_OK) != 0)
        return Kept(CannotWrite(errno, target));
    return Kept(Replace(target, &old, bytes, access));
}

} // namespace vessaro::os
