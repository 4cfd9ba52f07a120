// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of what goes wrong while issuing: the issuing log that cannot be read or
// written, and the system's cryptography that cannot be loaded. The issuing library carries a
// code and its parameters out (LogError, LibraryMissing), and the sentence comes from here.
#pragma once

#include <cstdint>
#include <string>

namespace vessaro::texts {

// What a line of the log should have been, where it is no log entry.
enum class LogLineText {
    NotAnEntry,        // no JSON object with a uid and a result
    SerialNegative,    // a serial `given` below 0
    SerialNotInteger,  // a serial `given` that is no integer
    SerialPast64Bits,  // a serial past 64 bits
    SerialMistyped,    // a serial that is no number
    SerialPastProfile, // `serial` past the `highest` the profile's bytes hold
};

struct LogLineFault {
    LogLineText text = LogLineText::NotAnEntry;
    std::string given{}; // as the line has it
    std::uint64_t serial = 0, highest = 0;
};

std::string Sentence(const LogLineFault& fault);

enum class LogText {
    BadLine,     // line `line` of `name` is no log entry: `fault` says what should be there
    CannotRead,  // `name` cannot be read: `error`, in the errno table's words
    CannotOpen,  // `name` cannot be opened
    CannotWrite, // a line cannot be written to `name`, or `name` cannot be created
    NotRegular,  // `name` is no regular file
    TornNotSet,  // the torn last line cannot be moved aside into `name`
    ReadOnly,    // `name` was opened to be read only
    CannotLock,  // `name` cannot be locked
    Stopped,     // asked to stop while waiting for `name`
    WriteFailed, // a write itself failed: `error` alone, said inside CannotWrite
};

struct LogTextParams {
    std::string name{};   // the log's name as shown, escaped
    int line = 0;         // 1 for the first line
    LogLineFault fault{}; // what a bad line should have been
    int error = 0;        // an errno value, said in the errno table's words
};

std::string Sentence(LogText text, const LogTextParams& params);

// A last line with no line break that is no whole entry: a run cut short, or a full disk.
enum class TornLineText {
    SetAside,   // found while issuing, and moved aside into `aside`
    LeftOut,    // found while issuing read only: left where it is, not counted
    NotCounted, // found while the log is listed
};

struct TornLine {
    TornLineText text = TornLineText::LeftOut;
    std::string name{};    // the log's name as shown, escaped
    int line = 0;          // 1 for the first line
    std::string excerpt{}; // what the line holds, shortened
    std::string aside{};   // where it was moved, as shown
    std::string uid{};     // the card it was for, when the line still shows one
};

std::string Sentence(const TornLine& torn);

enum class CryptoText {
    NotLoaded,       // `library` cannot be loaded: `detail` is the loader's own words
    FunctionMissing, // `library` lacks `function`
};

struct CryptoTextParams {
    std::string library{};  // its file name, libcrypto.so.3
    std::string function{}; // a function's name
    std::string detail{};   // the loader's words
};

std::string Sentence(CryptoText text, const CryptoTextParams& params);

} // namespace vessaro::texts
