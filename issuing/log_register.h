// SPDX-License-Identifier: GPL-3.0-or-later
// The issuing log read as a register of the cards: each card's final line, what each result
// counts, the range of numbers given, and the faults a log must never hold (a number given to
// two cards, a card issued twice).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "issuing/issue_log.h"

namespace vessaro::issuing {

struct NumberGivenTwice {
    std::uint64_t serial = 0;
    std::vector<std::string> uids;
};

struct UidIssuedTwice {
    std::string uid;
    std::vector<std::uint64_t> serials; // the numbers it was issued under, in order
};

struct LogRegister {
    // The cards' lines in the log's order: final lines, and the `started` line of a card whose
    // final line never came (a crash), shown as it stands.
    std::vector<LogEntry> cards;
    std::map<CardResult, int> counts;
    std::optional<std::uint64_t> lowest, highest; // of the numbers given
    std::vector<NumberGivenTwice> numbersTwice;
    std::vector<UidIssuedTwice> uidsTwice;
    std::optional<texts::TornLine> torn; // a torn last line
    bool Faulty() const { return !numbersTwice.empty() || !uidsTwice.empty(); }
};

// The register of the log, or only of one UID's lines when `uid` is given (the summary is of
// those lines). A bad line is refused with its number.
std::variant<LogRegister, LogError> ReadRegister(const std::string& path,
                                                 const std::optional<std::string>& uid = {});

} // namespace vessaro::issuing
