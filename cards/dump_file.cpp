// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX calls rather than streams: a pipe without a writer blocks a stream's open for ever, and
// only a descriptor can be opened without waiting and polled with a time limit.
#include "cards/dump_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cards/display_text.h"
#include "cards/dump_readers.h"
#include "cards/system_error.h"

namespace vessaro::cards {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

using texts::FileText;
using texts::FileTextParams;

FileError Failure(FileFailure failure, const std::string& name, FileText text,
                  FileTextParams params = {}) {
    params.name = EscapedName(name);
    std::string message = texts::Sentence(text, params);
    return {failure, std::move(message), text, std::move(params)};
}

FileError OpenFailure(const std::string& name, int error) {
    switch (error) {
    case ENOENT:
        return Failure(FileFailure::CannotOpen, name, FileText::NotFound);
    case EACCES:
    case EPERM:
        return Failure(FileFailure::CannotOpen, name, FileText::NoReadPermission);
    case EISDIR:
        return Failure(FileFailure::CannotOpen, name, FileText::IsFolder);
    case EIO:
        return Failure(FileFailure::CannotOpen, name, FileText::ReadFailed);
    default:
        return Failure(FileFailure::CannotOpen, name, FileText::CannotOpen,
                       {.reason = SystemErrorText(error), .error = error});
    }
}

// Anything but a file or a pipe: reading it as a dump makes no sense, and a device may wait
// for ever or never end.
std::optional<FileError> NotAFile(const std::string& name, mode_t mode, const SmallFile& kind) {
    const FileTextParams noun{.noun = std::string(kind.noun)};
    if (S_ISDIR(mode))
        return Failure(FileFailure::CannotOpen, name, FileText::IsFolder);
    if (S_ISCHR(mode))
        return Failure(FileFailure::CannotOpen, name, FileText::CharacterDevice, noun);
    if (S_ISBLK(mode))
        return Failure(FileFailure::CannotOpen, name, FileText::BlockDevice, noun);
    if (S_ISSOCK(mode))
        return Failure(FileFailure::CannotOpen, name, FileText::Socket, noun);
    if (S_ISFIFO(mode) && !kind.pipes)
        return Failure(FileFailure::CannotOpen, name, FileText::Pipe, noun);
    if (!S_ISREG(mode) && !S_ISFIFO(mode))
        return Failure(FileFailure::CannotOpen, name, FileText::NotRegular);
    return std::nullopt;
}

// `size` is a file's, known before anything was read; a stream was read to one byte past it.
FileError TooLarge(const std::string& name, std::optional<std::size_t> size,
                   const SmallFile& kind) {
    FileTextParams params{.notThis = std::string(kind.tooLarge), .limit = kind.limit};
    if (!size)
        return Failure(FileFailure::TooLarge, name, FileText::TooLargeStream, std::move(params));
    params.size = *size;
    return Failure(FileFailure::TooLarge, name, FileText::TooLargeFile, std::move(params));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

constexpr int kSilent = -1, kTooSlow = -2;

// Reads up to one byte past the limit, so that a larger input is told apart. A pipe (`timed`)
// may stay silent for kPipeSilenceLimit at a time and take kPipeReadLimit in all, so that a
// writer that trickles cannot hold the reader either. Returns errno, kSilent or kTooSlow.
int ReadAll(int fd, std::string& content, bool timed, std::size_t limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kPipeReadLimit;
    while (content.size() <= limit) {
        if (timed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return kTooSlow;
            const auto wait = std::min<std::chrono::milliseconds>(left, kPipeSilenceLimit);
            pollfd waiting{fd, POLLIN, 0};
            const int ready = poll(&waiting, 1, static_cast<int>(wait.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return errno;
            if (ready == 0)
                return wait < kPipeSilenceLimit ? kTooSlow : kSilent;
        }
        const std::size_t had = content.size();
        content.resize(had + kChunk);
        const ssize_t got = read(fd, content.data() + had, kChunk);
        content.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got == 0)
            return 0;
        if (got < 0 && errno != EINTR && errno != EAGAIN)
            return errno;
    }
    return 0;
}

FileContent Finish(const std::string& name, std::string content, int error, const SmallFile& kind) {
    if (error == kSilent)
        return Failure(FileFailure::CannotOpen, name, FileText::PipeSilent,
                       {.seconds = static_cast<int>(kPipeSilenceLimit.count())});
    if (error == kTooSlow)
        return Failure(
            FileFailure::CannotOpen, name, FileText::PipeTooSlow,
            {.seconds = static_cast<int>(kPipeReadLimit.count()), .size = content.size()});
    if (error != 0)
        return OpenFailure(name, error);
    if (content.size() > kind.limit)
        return TooLarge(name, std::nullopt, kind);
    if (content.empty())
        return Failure(FileFailure::Empty, name, FileText::Empty,
                       {.notThis = std::string(kind.empty)});
    return content;
}

} // namespace

const SmallFile kDumpFile{kMaxDumpFileBytes, "卡片数据", "文件为空（0 字节），不是卡片数据",
                          "不是卡片数据（4K 卡的数据不到 20 KB）", true};

FileContent ReadDumpFile(const std::string& path) {
    return ReadSmallFile(path, kDumpFile);
}

FileContent ReadSmallFile(const std::string& path, const SmallFile& kind) {
    std::string content;
    if (path == "-") {
        const int error = ReadAll(STDIN_FILENO, content, false, kind.limit);
        return Finish("-", std::move(content), error, kind);
    }
    struct stat before {};
    if (stat(path.c_str(), &before) != 0)
        return OpenFailure(path, errno);
    if (auto refused = NotAFile(path, before.st_mode, kind))
        return *refused;
    if (S_ISREG(before.st_mode) && static_cast<std::size_t>(before.st_size) > kind.limit)
        return TooLarge(path, static_cast<std::size_t>(before.st_size), kind);
    // Without O_NONBLOCK opening a pipe waits for a writer, however long that takes.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return OpenFailure(path, errno);
    struct stat opened {};
    if (fstat(file.Get(), &opened) != 0)
        return OpenFailure(path, errno);
    if (auto refused = NotAFile(path, opened.st_mode, kind))
        return *refused;
    if (S_ISREG(opened.st_mode))
        content.reserve(static_cast<std::size_t>(opened.st_size));
    const int error = ReadAll(file.Get(), content, S_ISFIFO(opened.st_mode), kind.limit);
    if (error == 0 && content.size() > kind.limit && S_ISREG(opened.st_mode))
        return TooLarge(path, static_cast<std::size_t>(opened.st_size), kind);
    return Finish(path, std::move(content), error, kind);
}

} // namespace vessaro::cards
