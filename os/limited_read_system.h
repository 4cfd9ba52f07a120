// SPDX-License-Identifier: GPL-3.0-or-later
// What each system gives the shared reading loop (limited_read.cpp): waiting for a pipe's bytes
// and reading some, over a descriptor (limited_read_posix.cpp) or a handle
// (limited_read_windows.cpp).
#pragma once

#include "os/limited_read.h"

namespace vessaro::os::detail {

class ByteSource {
public:
    enum class Waited { Ready, Quiet, Again, Failed };
    struct Got {
        std::size_t count = 0;
        bool end = false;
        int error = 0; // errno's value; neither end nor an error with no byte: read again
    };

    // Waits up to `wait` for bytes, or for the writer to leave: Quiet when neither came.
    virtual Waited WaitForBytes(std::chrono::milliseconds wait, int& error) = 0;
    virtual Got Read(char* into, std::size_t room) = 0;

protected:
    ~ByteSource() = default;
};

// Reads to the end, until past the limit, or until an error; a pipe (`pipeLimits`) only as
// long as the limits allow. Sets `end` (and `error`) and appends to `content`.
void ReadUpToLimit(ByteSource& source, std::size_t limit, const PipeLimits* pipeLimits,
                   LimitedRead& read);

// Whether a file of the type is read at all.
inline bool IsRead(FileType type, bool readPipes) {
    return type == FileType::Regular || (type == FileType::Pipe && readPipes);
}

inline LimitedRead Failed(int error) {
    return {.end = ReadEnd::Failed, .error = error};
}

inline LimitedRead Refused(FileType type) {
    return {.end = ReadEnd::Refused, .type = type};
}

inline LimitedRead TooLarge(std::size_t size) {
    return {.end = ReadEnd::TooLarge, .size = size};
}

} // namespace vessaro::os::detail
