// SPDX-License-Identifier: GPL-3.0-or-later
// The sentences said of what goes wrong while issuing: the issuing log that cannot be read or
// written, and the system's cryptography that cannot be loaded. The issuing library carries a
// code and its parameters out (LogError, LibraryMissing), and the sentence comes from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "texts/reader_texts.h"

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

// What became of one card as it was issued, or as a dry run found it.
enum class CardIssueText {
    Nothing,          // issued and verified, or stopped by the log alone
    WrongKind,        // the card is `card`; the profile takes only `kinds`
    IssuedBefore,     // the log has the card as issued: --again issues it anew
    NumbersUsedUp,    // every number the profile's `bytes` bytes hold is given out
    Unverified,       // a block read back differs from what was written
    ReaderFailed,     // the reader's failure, `reader`
    AsProfile,        // every sector holds what the profile says, its directory and NDEF too
    NotAsProfile,     // the sectors that differ from the profile, `notes`
    WrittenNotLogged, // written under `serial`, but its line could not go into the log
};

struct ReaderFault {
    ReaderText text = ReaderText{};
    ReaderTextParams params{};
};

struct LogFault {
    LogText text = LogText::BadLine;
    LogTextParams params{};
};

struct CardIssueParams {
    std::string card{};               // the card's kind, by name
    std::vector<std::string> kinds{}; // the kinds the profile takes, by name
    int bytes = 0;                    // how many bytes the profile's card number has
    bool directory = false;           // the profile writes an application directory
    bool ndef = false;                // and an NDEF message
    std::vector<std::string> notes{}; // how each sector differs
    std::uint64_t serial = 0;         // the number a card written took
    std::optional<ReaderFault> reader{};
    // The log that failed after what the code says; said after it (WrittenNotLogged: inside).
    std::optional<LogFault> log{};
};

std::string Sentence(CardIssueText text, const CardIssueParams& params);

} // namespace vessaro::texts
