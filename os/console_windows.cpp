// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "os/path.h"

namespace vessaro::os {

bool IsTerminal(StandardStream stream) {
    switch (stream) {
    case StandardStream::Input:
        return _isatty(_fileno(stdin));
    case StandardStream::Output:
        return _isatty(_fileno(stdout));
    case StandardStream::Error:
        break;
    }
    return _isatty(_fileno(stderr));
}

void PrepareStandardStreams() {
    // Text mode would turn every \n into \r\n and stop reading a dump at its first 0x1A byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The console draws the UTF-8 the program writes; a Chinese console's own code page (936)
    // would show every message garbled.
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

void HoldIfClosed(int fd) {
    if (_get_osfhandle(fd) != -1)
        return;
    const int held = _open("NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (held >= 0 && held != fd) {
        _dup2(held, fd);
        _close(held);
    }
}

long WriteSome(int fd, const char* data, std::size_t count, int& error) {
    const unsigned part = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
    const int written = _write(fd, data, part);
    if (written < 0) {
        // A pipe whose reader left fails as EINVAL in the C library: the system's word is kept.
        const DWORD system = GetLastError();
        error = system == ERROR_NO_DATA || system == ERROR_BROKEN_PIPE ? EPIPE
                : system == ERROR_DISK_FULL                            ? ENOSPC
                                                                       : errno;
    }
    return written;
}

Arguments::Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; ++i)
            texts_.push_back(Utf8FromPath(std::filesystem::path(wide[i])));
        LocalFree(wide);
    } else {
        texts_.assign(argv, argv + argc);
    }
    for (std::string& text : texts_)
        pointers_.push_back(text.data());
}

} // namespace vessaro::os
