// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/exit_codes.h"
#include "os/console.h"
#include "texts/system_error_texts.h"

namespace vessaro::cli {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

} // namespace

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd), buffer_(kBufferBytes) {
    os::HoldIfClosed(fd_);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() {
    Drain();
}

bool DescriptorOutput::WriteOut(const char* data, std::size_t count) {
    while (count > 0 && error_ == 0) {
        const long written = os::WriteSome(fd_, data, count, error_);
        if (written < 0)
            continue;
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
}

bool DescriptorOutput::Drain() {
    const bool written = WriteOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!Drain())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize count) {
    if (error_ != 0)
        return 0;
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    if (count <= room) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    if (!Drain())
        return 0;
    if (count <= static_cast<std::streamsize>(buffer_.size())) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    return WriteOut(data, static_cast<std::size_t>(count)) ? count : 0;
}

int DescriptorOutput::sync() {
    return Drain() ? 0 : -1;
}

StandardOutput::StandardOutput() : output_(fileno(stdout)), previous_(std::cout.rdbuf(&output_)) {}

StandardOutput::~StandardOutput() {
    std::cout.rdbuf(previous_);
}

std::string WriteFailure(int error) {
    switch (error) {
    case EBADF:
        return "标准输出已关闭或不可写";
    case 0:
        return "写入失败";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EPIPE:
    case EIO:
    case EFBIG:
        return texts::SystemErrorText(error);
    default:
        return "写入失败：" + texts::SystemErrorText(error);
    }
}

bool FlushOutput(Streams io) {
    io.out.flush();
    return !io.out.bad();
}

int FinishOutput(int code, Streams io) {
    if (FlushOutput(io))
        return code;
    const auto* output = dynamic_cast<const DescriptorOutput*>(io.out.rdbuf());
    io.err << "vessaro-cli: 无法写入标准输出：" << WriteFailure(output ? output->Error() : 0)
           << "，输出不完整\n";
    io.err.flush();
    return kExitIoError;
}

} // namespace vessaro::cli
