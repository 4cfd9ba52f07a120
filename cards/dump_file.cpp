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

FileError Failure(FileFailure failure, const std::string& name, const std::string& why) {
    return {failure, EscapedName(name) + ": " + why};
}

std::string OpenFailure(int error) {
    switch (error) {
    case ENOENT:
        return "无法打开：文件不存在";
    case EACCES:
    case EPERM:
        return "无法打开：没有读取权限";
    case EISDIR:
        return "无法打开：这是文件夹，不是文件";
    case EIO:
        return "读取失败：输入输出错误";
    default:
        return "无法打开：" + SystemErrorText(error);
    }
}

// Anything but a file or a pipe: reading it as a dump makes no sense, and a device may wait
// for ever or never end.
std::optional<std::string> NotAFile(mode_t mode, const SmallFile& kind) {
    const std::string noun(kind.noun);
    if (S_ISDIR(mode))
        return "无法打开：这是文件夹，不是文件";
    if (S_ISCHR(mode))
        return "无法打开：这是字符设备，不是" + noun + "文件";
    if (S_ISBLK(mode))
        return "无法打开：这是块设备，不是" + noun + "文件";
    if (S_ISSOCK(mode))
        return "无法打开：这是套接字，不是" + noun + "文件";
    if (S_ISFIFO(mode) && !kind.pipes)
        return "无法打开：这是管道，不是" + noun + "文件";
    if (!S_ISREG(mode) && !S_ISFIFO(mode))
        return "无法打开：不是普通文件";
    return std::nullopt;
}

std::string LimitText(std::size_t limit) {
    if (limit % (1024 * 1024) == 0)
        return std::to_string(limit / (1024 * 1024)) + " MiB（" + std::to_string(limit) + " 字节）";
    if (limit % 1024 == 0)
        return std::to_string(limit / 1024) + " KiB（" + std::to_string(limit) + " 字节）";
    return std::to_string(limit) + " 字节";
}

// `size` is a file's, known before anything was read; a stream was read to one byte past it.
FileError TooLarge(const std::string& name, std::optional<std::size_t> size,
                   const SmallFile& kind) {
    const std::string limit = "超过 " + LimitText(kind.limit) + "的上限";
    const std::string why =
        size ? "文件有 " + std::to_string(*size) + " 字节，" + limit + "，未读取"
             : "读到字节 " + std::to_string(kind.limit) + " 时数据已" + limit + "，其余未读取";
    return Failure(FileFailure::TooLarge, name, why + "：" + std::string(kind.tooLarge));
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
        return Failure(FileFailure::CannotOpen, name,
                       "无法读取：这是管道，" + std::to_string(kPipeSilenceLimit.count()) +
                           " 秒内没有收到数据（没有写入方，或写入方停住了）");
    if (error == kTooSlow)
        return Failure(FileFailure::CannotOpen, name,
                       "无法读取：这是管道，" + std::to_string(kPipeReadLimit.count()) +
                           " 秒内没有读完（写入方太慢），已读 " + std::to_string(content.size()) +
                           " 字节");
    if (error != 0)
        return Failure(FileFailure::CannotOpen, name, OpenFailure(error));
    if (content.size() > kind.limit)
        return TooLarge(name, std::nullopt, kind);
    if (content.empty())
        return Failure(FileFailure::Empty, name, std::string(kind.empty));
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
        return Failure(FileFailure::CannotOpen, path, OpenFailure(errno));
    if (auto why = NotAFile(before.st_mode, kind))
        return Failure(FileFailure::CannotOpen, path, *why);
    if (S_ISREG(before.st_mode) && static_cast<std::size_t>(before.st_size) > kind.limit)
        return TooLarge(path, static_cast<std::size_t>(before.st_size), kind);
    // Without O_NONBLOCK opening a pipe waits for a writer, however long that takes.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return Failure(FileFailure::CannotOpen, path, OpenFailure(errno));
    struct stat opened {};
    if (fstat(file.Get(), &opened) != 0)
        return Failure(FileFailure::CannotOpen, path, OpenFailure(errno));
    if (auto why = NotAFile(opened.st_mode, kind))
        return Failure(FileFailure::CannotOpen, path, *why);
    if (S_ISREG(opened.st_mode))
        content.reserve(static_cast<std::size_t>(opened.st_size));
    const int error = ReadAll(file.Get(), content, S_ISFIFO(opened.st_mode), kind.limit);
    if (error == 0 && content.size() > kind.limit && S_ISREG(opened.st_mode))
        return TooLarge(path, static_cast<std::size_t>(opened.st_size), kind);
    return Finish(path, std::move(content), error, kind);
}

} // namespace vessaro::cards
