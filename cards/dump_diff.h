// SPDX-License-Identifier: GPL-3.0-or-later
// Two dumps compared by what they mean to a card: per sector the keys, the access text (and
// which conditions it changes), the data blocks byte by byte, value blocks as values, and the
// application directory and the NDEF records. The formats they came in do not matter; a byte
// one of them does not know is never taken to equal the other's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/dump.h"

namespace vessaro::cards {

struct DiffOptions {
    bool ignoreKeys = false;   // keys A and B are not compared
    bool ignoreBlock0 = false; // block 0 (and the UID it holds) is not compared
};

enum class DiffKind { Card, Sector, KeyA, KeyB, Access, Data, Value, Mad, Ndef };
std::string_view DiffKindName(DiffKind kind); // "card", "sector", "key-a", … "ndef"

struct ByteChange {
    int offset = 0;                     // in the block
    std::optional<std::uint8_t> before; // nullopt: unknown on that side
    std::optional<std::uint8_t> after;
};

struct Difference {
    DiffKind kind = DiffKind::Data;
    std::optional<int> sector, block;
    std::string before, after; // as people read them; "未知" for what a side does not know
    std::string message;       // the whole difference in one line, Simplified Chinese
    std::vector<ByteChange> bytes;
    std::optional<std::int64_t> valueChange; // after - before, for a value block
    bool unknownOnOneSide = false;
};

struct DumpDiff {
    std::vector<Difference> differences;
    bool Same() const { return differences.empty(); }
};

DumpDiff DiffDumps(const Dump& before, const Dump& after, const DiffOptions& options = {});

} // namespace vessaro::cards
