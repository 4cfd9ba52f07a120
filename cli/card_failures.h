// SPDX-License-Identifier: GPL-3.0-or-later
// How a card command fails: a stop before the card with its message and code, the exit code of
// each reader failure, and the guard that says either on standard error.
#pragma once

#include <string>
#include <string_view>

#include "cli/commands.h"
#include "reader/reader_error.h"

namespace vessaro::cli {

// A command's failure before the card: its message is said, its code returned.
struct Stop {
    int code;
    std::string message;
};

int ExitOf(reader::Failure failure);

// Runs a command's body; failures become their message on standard error and their code.
template <typename Body> int Guarded(std::string_view command, Streams io, Body body) {
    try {
        return body();
    } catch (const Stop& stop) {
        io.err << "vessaro-cli " << command << ": " << stop.message << '\n';
        return stop.code;
    } catch (const reader::ReaderError& error) {
        io.err << "vessaro-cli " << command << ": " << error.what() << '\n';
        return ExitOf(error.failure());
    }
}

} // namespace vessaro::cli
