// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/atomic_file.h"

#include "cards/display_text.h"
#include "cards/dump_file.h"
#include "cards/extended_attributes.h"
#include "cards/interrupted_write.h"
#include "cards/system_error.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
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

using texts::WriteText;

// A folder as the sentences show it; empty for the current folder.
std::string FolderShown(const fs::path& folder) {
    return folder.empty() ? std::string() : Quoted(folder.string(), 80);
}

WriteRefusal InFolder(WriteText text, const fs::path& folder) {
    return {text, {.folder = FolderShown(folder)}};
}

std::optional<std::uint64_t> Attributes(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.empty() ? "." : path.c_str(), 0, STATX_BASIC_STATS, &info) != 0)
        return std::nullopt;
    return info.stx_attributes;
}

// A refusal the mode bits do not explain: a file or folder flagged with chattr, or a folder with
// the sticky bit (as /tmp) where only a file's owner may replace it.
WriteRefusal NotPermitted(const fs::path& target) {
    const fs::path folder = target.parent_path();
    const auto file = Attributes(target);
    if (file && (*file & STATX_ATTR_IMMUTABLE))
        return {WriteText::Immutable};
    if (file && (*file & STATX_ATTR_APPEND))
        return {WriteText::AppendOnly};
    const auto held = Attributes(folder);
    if (held && (*held & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)))
        return InFolder(WriteText::FolderFlagged, folder);
    struct stat folderInfo {};
    struct stat fileInfo {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) == 0 &&
        (folderInfo.st_mode & S_ISVTX) && ::stat(target.c_str(), &fileInfo) == 0 &&
        fileInfo.st_uid != ::geteuid() && folderInfo.st_uid != ::geteuid())
        return InFolder(WriteText::StickyFolder, folder);
    return InFolder(WriteText::NoWritePermission, folder);
}

WriteRefusal Reason(int error, const fs::path& target) {
    const fs::path folder = target.parent_path();
    switch (error) {
    case EACCES:
        return InFolder(WriteText::NoWritePermission, folder);
    case EPERM:
        return NotPermitted(target);
    case ENOENT:
        return InFolder(WriteText::FolderMissing, folder);
    case EISDIR:
        return {WriteText::IsFolder};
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
        return fail(Reason(errno, target));
    const bool written = WriteAll(fd, bytes);
    const int writeError = errno;
    if (::close(fd) != 0 && written)
        return fail(Reason(errno, target));
    if (!written)
        return fail(Reason(writeError, target));
    return std::nullopt;
}

// Opening a pipe to write waits for a reader, without O_NONBLOCK for ever. It is opened without
// waiting, again and again until a reader comes or the time is up; ENXIO: no reader came.
int OpenPipe(const fs::path& pipe) {
    const auto deadline = std::chrono::steady_clock::now() + kPipeSilenceLimit;
    for (;;) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() >= deadline)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// The reader may leave the pipe full for kPipeSilenceLimit at a time: a reader that stopped
// cannot hold the writer either. 0, errno, or ETIMEDOUT when the reader stopped.
int WriteToReader(int fd, std::string_view bytes) {
    constexpr int kWait = std::chrono::milliseconds(kPipeSilenceLimit).count();
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return errno;
        pollfd room{fd, POLLOUT, 0};
        const int ready = ::poll(&room, 1, kWait);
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

WriteRefusal PipeReason(int error, const fs::path& pipe) {
    const int seconds = static_cast<int>(kPipeSilenceLimit.count());
    switch (error) {
    case ENXIO:
        return {WriteText::PipeNoReader, {.seconds = seconds}};
    case ETIMEDOUT:
        return {WriteText::PipeReaderStopped, {.seconds = seconds}};
    case EPIPE:
        return {WriteText::PipeClosedEarly};
    default:
        return Reason(error, pipe);
    }
}

std::optional<FileWriteError> WriteToPipe(const fs::path& pipe, std::string_view bytes,
                                          const Failure& fail) {
    const SigpipeHeld held;
    const int fd = OpenPipe(pipe);
    if (fd < 0)
        return fail(PipeReason(errno, pipe));
    const int error = WriteToReader(fd, bytes);
    ::close(fd);
    if (error != 0)
        return fail(PipeReason(error, pipe));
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

// Creates the temporary file; a new file's mode is 0666 (or 0600) less the umask, as the kernel
// applies. The name is watched before the file exists, so that no signal finds it there unwatched.
int CreateTemporary(const fs::path& target, fs::path& temporary, RemovedIfInterrupted& cleanup,
                    mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        cleanup.Watch(temporary);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        const int error = errno;
        cleanup.Forget(); // the name is another's
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    return -1;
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
std::optional<WriteRefusal> KeepAttributesAndMode(int fd, const fs::path& target,
                                                  const struct stat& old, NewFileAccess access) {
    if (auto refused = CopyExtendedAttributes(target.string(), fd))
        return refused;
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

std::optional<FileWriteError> Replace(const fs::path& target, const struct stat* old,
                                      std::string_view bytes, NewFileAccess access,
                                      const Failure& fail) {
    RemovedIfInterrupted cleanup;
    fs::path temporary;
    const mode_t newMode = access == NewFileAccess::OwnerOnly ? 0600 : 0666;
    const int fd = CreateTemporary(target, temporary, cleanup, newMode);
    if (fd < 0)
        return fail(Reason(errno, target));
    if (old)
        KeepOwner(fd, *old);
    int error = 0;
    std::optional<WriteRefusal> refused;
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
        return fail(refused ? *refused : Reason(error, target));
    }
    SyncFolder(target.parent_path());
    return std::nullopt;
}

// access()'s answer: a mode that denies writing, or a read-only mount or a chattr flag, each said
// for what it is.
WriteRefusal CannotWrite(int error, const fs::path& target) {
    return error == EACCES ? WriteRefusal{WriteText::ReadOnlyFile} : Reason(error, target);
}

} // namespace

std::optional<FileWriteError> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                  NewFileAccess newFileAccess) {
    const fs::path target = FinalTarget(path);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            return Failure(path, false)(Reason(errno, target));
        return Replace(target, nullptr, bytes, newFileAccess, Failure(path, false));
    }
    if (S_ISDIR(old.st_mode))
        return Failure(path, false)({WriteText::IsFolder});
    const Failure fail(path, true);
    if (S_ISFIFO(old.st_mode))
        return WriteToPipe(target, bytes, Failure(path, false));
    if (!S_ISREG(old.st_mode))
        return WriteDirectly(target, bytes, Failure(path, false));
    if (::access(target.c_str(), W_OK) != 0)
        return fail(CannotWrite(errno, target));
    return Replace(target, &old, bytes, newFileAccess, fail);
}

} // namespace vessaro::cards
