// SPDX-License-Identifier: GPL-3.0-or-later
// The program's standard streams and its command line as the system hands them over.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vessaro::os {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// Standard input and output carry bytes as they are (a dump is binary; a line ends as the
// writer ended it), and a console shows the program's UTF-8 text as such. A program calls it
// first thing.
void PrepareStandardStreams();

// A descriptor the program was started without (closed by the caller) is held by the null
// device opened for reading: no file the program opens later takes its number, and every write
// to it still fails as on a closed one.
void HoldIfClosed(int fd);

// Writes some of the bytes to the descriptor: how many, or -1 with errno's value in `error`.
long WriteSome(int fd, const char* data, std::size_t count, int& error);

// The arguments as UTF-8, whatever the system's code page: on Windows from the wide command
// line, elsewhere argv itself. Lives as long as the program uses argv.
class Arguments {
public:
    Arguments(int argc, char** argv);
    int Count() const { return static_cast<int>(pointers_.size()); }
    char** Values() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace vessaro::os
