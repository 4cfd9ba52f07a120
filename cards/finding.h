// SPDX-License-Identifier: GPL-3.0-or-later
// What a report has to say of a card or one of its sectors: typed, with a level, in words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vessaro::cards {

enum class Level { Info, Warning, Danger };
// The number of levels, for the tables of their names: one past the last.
inline constexpr std::size_t kLevels = static_cast<std::size_t>(Level::Danger) + 1;
std::string_view LevelName(Level level);  // "info", "warning", "danger"
std::string_view LevelLabel(Level level); // "[提示]", "[警告]", "[危险]", as people read it

// What a finding is about; FindingCodeName gives the name the JSON output and the README use.
enum class FindingCode {
    Blocked,       // "blocked"
    Bcc,           // "bcc"
    AccessUnknown, // "access-unknown"
    AccessFrozen,  // "access-frozen"
    Padding,       // "padding"
    SakMismatch,   // "sak-mismatch"
    KeyBReadable,  // "keyb-readable"
    KeyUnknown,    // "key-unknown"
    DataUnknown,   // "data-unknown"
    ValueBlock,    // "value-block"
    UidAssumed,    // "uid-assumed"
    ValueCorrupt,  // "value-corrupt"
    MadCrc,        // "mad-crc"
    MadGpb,        // "mad-gpb"
    MadPointer,    // "mad-pointer"
    MadKey,        // "mad-key"
    NdefTlv,       // "ndef-tlv"
};
// The number of codes, for the tables of their names: one past the last.
inline constexpr std::size_t kFindingCodes = static_cast<std::size_t>(FindingCode::NdefTlv) + 1;
std::string_view FindingCodeName(FindingCode code);

struct Finding {
    Level level;
    FindingCode code;
    std::optional<int> sector; // nullopt for the card as a whole
    std::string message;       // UTF-8, Simplified Chinese
};

} // namespace vessaro::cards
