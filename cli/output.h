// SPDX-License-Identifier: GPL-3.0-or-later
// Standard output that knows when a write failed. A script that gets an empty file must not
// also get success: a full disk, a closed descriptor or a pipe whose reader left (with SIGPIPE
// ignored) ends the command with a message on standard error and exit 74.
//
// How a command uses it:
//   - write its result to `io.out` as usual;
//   - a command that reports file after file calls FlushOutput(io) after each one, so that a
//     consumer sees every report whole as soon as it is done, and stops when it returns false;
//   - main holds a StandardOutput and returns FinishOutput(code, io) whatever the command returned,
//   which flushes, says
//     what went wrong once and turns the code into kExitIoError after a failed write.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace vessaro::cli {

// Writes to a file descriptor with write(2), keeping the error of the first failed write; after
// it every write fails, so that the stream's bad bit stays set.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // errno of the first failed write, 0 while none failed.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool WriteOut(const char* data, std::size_t count);
    bool Drain();

    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

// std::cout through a DescriptorOutput on descriptor 1 for as long as it lives.
class StandardOutput {
public:
    StandardOutput();
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

private:
    DescriptorOutput output_;
    std::streambuf* previous_;
};

// Flushes `io.out`; false when a write to it has failed.
bool FlushOutput(Streams io);

// `code`, or kExitIoError with a message on `io.err` when a write to `io.out` failed.
int FinishOutput(int code, Streams io);

// "磁盘已满" and the like for a failed write's errno.
std::string WriteFailure(int error);

} // namespace vessaro::cli
