// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the file is opened by its UTF-16 name, so that any name the user types or picks is
// the file meant; a pipe (standard input, or \\.\pipe\…) is read as long as data keeps coming.
#include "cards/dump_file.h"

#include <cerrno>
#include <thread>
#include <windows.h>

#include "cards/display_text.h"
#include "cards/dump_readers.h"
#include "cards/system_error.h"
#include "os/path.h"
#include "os/system_error.h"

namespace vessaro::cards {
namespace {

constexpr DWORD kChunk = 64 * 1024;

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
        return Failure(FileFailure::CannotOpen, name, FileText::NoReadPermission);
    case EBUSY:
        return Failure(FileFailure::CannotOpen, name, FileText::HeldExclusively);
    case EIO:
        return Failure(FileFailure::CannotOpen, name, FileText::ReadFailed);
    default:
        return Failure(FileFailure::CannotOpen, name, FileText::CannotOpen,
                       {.reason = SystemErrorText(error), .error = error});
    }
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

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

enum class Ended { Done, Silent, TooSlow, Failed };

struct Reading {
    Ended ended = Ended::Done;
    int error = 0;
};

// A pipe's bytes are waited for in short steps: a silent writer is given up on after
// kPipeSilenceLimit, and the whole within kPipeReadLimit.
bool WaitForPipeData(HANDLE pipe, std::chrono::steady_clock::time_point deadline,
                     Reading& reading) {
    using Clock = std::chrono::steady_clock;
    const auto silentSince = Clock::now();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return true; // the writer left: ReadFile says so
        if (available > 0)
            return true;
        const auto now = Clock::now();
        if (now >= deadline) {
            reading.ended = Ended::TooSlow;
            return false;
        }
        if (now - silentSince >= kPipeSilenceLimit) {
            reading.ended = Ended::Silent;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Reading ReadAll(HANDLE handle, std::string& content, bool pipe, bool timed, std::size_t limit) {
    const auto deadline = std::chrono::steady_clock::now() + kPipeReadLimit;
    Reading reading;
    while (content.size() <= limit) {
        if (pipe && timed && !WaitForPipeData(handle, deadline, reading))
            return reading;
        const std::size_t had = content.size();
        content.resize(had + kChunk);
        DWORD got = 0;
        const BOOL read = ReadFile(handle, content.data() + had, kChunk, &got, nullptr);
        content.resize(had + got);
        if (!read) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
                return reading;
            reading.ended = Ended::Failed;
            reading.error = os::ErrnoOf(error);
            return reading;
        }
        if (got == 0 && !pipe)
            return reading;
        if (got == 0 && pipe && GetFileType(handle) != FILE_TYPE_PIPE)
            return reading;
    }
    return reading;
}

FileContent Finish(const std::string& name, std::string content, const Reading& reading,
                   const SmallFile& kind) {
    if (reading.ended == Ended::Silent)
        return Failure(FileFailure::CannotOpen, name, FileText::PipeSilent,
                       {.seconds = static_cast<int>(kPipeSilenceLimit.count())});
    if (reading.ended == Ended::TooSlow)
        return Failure(
            FileFailure::CannotOpen, name, FileText::PipeTooSlow,
            {.seconds = static_cast<int>(kPipeReadLimit.count()), .size = content.size()});
    if (reading.ended == Ended::Failed)
        return OpenFailure(name, reading.error);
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
    const FileTextParams noun{.noun = std::string(kind.noun)};
    if (path == "-") {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (input == nullptr || input == INVALID_HANDLE_VALUE)
            return OpenFailure("-", EBADF);
        const DWORD type = GetFileType(input);
        const Reading reading = ReadAll(input, content, type == FILE_TYPE_PIPE, false, kind.limit);
        return Finish("-", std::move(content), reading, kind);
    }
    const std::filesystem::path name = os::PathFromUtf8(path);
    const bool namedPipe = name.native().rfind(LR"(\\.\pipe\)", 0) == 0;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && !namedPipe)
        return OpenFailure(path, os::LastSystemError());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failure(FileFailure::CannotOpen, path, FileText::IsFolder);
    const Handle file(CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return OpenFailure(path, os::LastSystemError());
    const DWORD type = GetFileType(file.Get());
    if (type == FILE_TYPE_CHAR)
        return Failure(FileFailure::CannotOpen, path, FileText::CharacterDevice, noun);
    if (type == FILE_TYPE_PIPE && !kind.pipes)
        return Failure(FileFailure::CannotOpen, path, FileText::Pipe, noun);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE)
        return Failure(FileFailure::CannotOpen, path, FileText::NotRegular);
    if (type == FILE_TYPE_DISK) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file.Get(), &size)) {
            if (static_cast<unsigned long long>(size.QuadPart) > kind.limit)
                return TooLarge(path, static_cast<std::size_t>(size.QuadPart), kind);
            content.reserve(static_cast<std::size_t>(size.QuadPart));
        }
    }
    const Reading reading = ReadAll(file.Get(), content, type == FILE_TYPE_PIPE, true, kind.limit);
    return Finish(path, std::move(content), reading, kind);
}

} // namespace vessaro::cards
