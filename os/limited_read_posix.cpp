// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX calls rather than streams: a pipe without a writer blocks a stream's open for ever, and
// only a descriptor can be opened without waiting and polled with a time limit.
#include "os/limited_read.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/limited_read_system.h"

namespace vessaro::os {
namespace {

using detail::ByteSource;

FileType TypeOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileType::Regular;
    if (S_ISFIFO(mode))
        return FileType::Pipe;
    if (S_ISDIR(mode))
        return FileType::Folder;
    if (S_ISCHR(mode))
        return FileType::CharacterDevice;
    if (S_ISBLK(mode))
        return FileType::BlockDevice;
    if (S_ISSOCK(mode))
        return FileType::Socket;
    return FileType::Other;
}

class Descriptor final : public ByteSource {
public:
    explicit Descriptor(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
    ~Descriptor() {
        if (owned_ && fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

    Waited WaitForBytes(std::chrono::milliseconds wait, int& error) override {
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR)
            return Waited::Again;
        if (ready < 0) {
            error = errno;
            return Waited::Failed;
        }
        return ready == 0 ? Waited::Quiet : Waited::Ready;
    }

    Got Read(char* into, std::size_t room) override {
        const ssize_t got = read(fd_, into, room);
        if (got > 0)
            return {.count = static_cast<std::size_t>(got)};
        if (got == 0)
            return {.end = true};
        if (errno == EINTR || errno == EAGAIN)
            return {};
        return {.error = errno};
    }

private:
    int fd_;
    bool owned_;
};

} // namespace

LimitedRead ReadStandardInputWithLimit(std::size_t limit) {
    LimitedRead read;
    Descriptor input(STDIN_FILENO, false);
    detail::ReadUpToLimit(input, limit, nullptr, read);
    return read;
}

LimitedRead ReadFileWithLimit(const std::string& path, std::size_t limit, bool readPipes,
                              PipeLimits pipeLimits) {
    struct stat before {};
    if (stat(path.c_str(), &before) != 0)
        return detail::Failed(errno);
    if (!detail::IsRead(TypeOf(before.st_mode), readPipes))
        return detail::Refused(TypeOf(before.st_mode));
    if (S_ISREG(before.st_mode) && static_cast<std::size_t>(before.st_size) > limit)
        return detail::TooLarge(static_cast<std::size_t>(before.st_size));
    // Without O_NONBLOCK opening a pipe waits for a writer, however long that takes.
    Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return detail::Failed(errno);
    struct stat opened {};
    if (fstat(file.Get(), &opened) != 0)
        return detail::Failed(errno);
    LimitedRead read{.type = TypeOf(opened.st_mode)};
    if (!detail::IsRead(read.type, readPipes))
        return detail::Refused(read.type);
    if (S_ISREG(opened.st_mode)) {
        read.size = static_cast<std::size_t>(opened.st_size);
        read.content.reserve(*read.size);
    }
    detail::ReadUpToLimit(file, limit, S_ISFIFO(opened.st_mode) ? &pipeLimits : nullptr, read);
    return read;
}

} // namespace vessaro::os
