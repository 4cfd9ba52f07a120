// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the file is opened by its UTF-16 name, so that any name the user types or picks is
// the file meant; a pipe (standard input, or \\.\pipe\…) is read as long as data keeps coming.
#include "os/limited_read.h"

#include <cerrno>
#include <thread>
#include <windows.h>

#include "os/limited_read_system.h"
#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::os {
namespace {

using detail::ByteSource;

FileType TypeOf(DWORD type) {
    switch (type) {
    case FILE_TYPE_DISK:
        return FileType::Regular;
    case FILE_TYPE_PIPE:
        return FileType::Pipe;
    case FILE_TYPE_CHAR:
        return FileType::CharacterDevice;
    default:
        return FileType::Other;
    }
}

class Handle final : public ByteSource {
public:
    Handle(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
    ~Handle() {
        if (owned_ && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }
    void SetPipe(bool pipe) { pipe_ = pipe; }

    // A pipe's bytes are waited for in short steps: PeekNamedPipe does not wait.
    Waited WaitForBytes(std::chrono::milliseconds wait, int&) override {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr))
                return Waited::Ready; // the writer left: ReadFile says so
            if (available > 0)
                return Waited::Ready;
            if (std::chrono::steady_clock::now() >= until)
                return Waited::Quiet;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Got Read(char* into, std::size_t room) override {
        DWORD got = 0;
        if (!ReadFile(handle_, into, static_cast<DWORD>(room), &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
                return {.end = true};
            return {.error = ErrnoOf(error)};
        }
        // A pipe's writer may send a message of no bytes; only a closed pipe ends it.
        return {.count = got, .end = got == 0 && !pipe_};
    }

private:
    HANDLE handle_;
    bool owned_;
    bool pipe_ = false;
};

} // namespace

LimitedRead ReadStandardInputWithLimit(std::size_t limit) {
    Handle input(GetStdHandle(STD_INPUT_HANDLE), false);
    if (input.Get() == nullptr || input.Get() == INVALID_HANDLE_VALUE)
        return detail::Failed(EBADF);
    input.SetPipe(GetFileType(input.Get()) == FILE_TYPE_PIPE);
    LimitedRead read;
    detail::ReadUpToLimit(input, limit, nullptr, read);
    return read;
}

LimitedRead ReadFileWithLimit(const std::string& path, std::size_t limit, bool readPipes,
                              PipeLimits pipeLimits) {
    const std::filesystem::path name = PathFromUtf8(path);
    const bool namedPipe = name.native().rfind(LR"(\\.\pipe\)", 0) == 0;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && !namedPipe)
        return detail::Failed(LastSystemError());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return detail::Refused(FileType::Folder);
    Handle file(CreateFileW(name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                true);
    if (file.Get() == INVALID_HANDLE_VALUE)
        return detail::Failed(LastSystemError());
    LimitedRead read{.type = TypeOf(GetFileType(file.Get()))};
    if (!detail::IsRead(read.type, readPipes))
        return detail::Refused(read.type);
    file.SetPipe(read.type == FileType::Pipe);
    if (LARGE_INTEGER size{}; read.type == FileType::Regular && GetFileSizeEx(file.Get(), &size)) {
        if (static_cast<unsigned long long>(size.QuadPart) > limit)
            return detail::TooLarge(static_cast<std::size_t>(size.QuadPart));
        read.size = static_cast<std::size_t>(size.QuadPart);
        read.content.reserve(*read.size);
    }
    detail::ReadUpToLimit(file, limit, read.type == FileType::Pipe ? &pipeLimits : nullptr, read);
    return read;
}

} // namespace vessaro::os
