// SPDX-License-Identifier: GPL-3.0-or-later
// What a dump would do to a card if it were written as it stands: every sector's access text
// and what the card makes of it, and the findings a person must hear before writing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cards/card_number.h"
#include "cards/dump.h"
#include "cards/finding.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "cards/trailer.h"
#include "cards/value_block.h"
#include "rules/access_tables.h"
#include "rules/card_safety.h"

namespace vessaro::cards {

enum class Verdict { Valid, Blocked, Unknown };
// The number of verdicts, for the tables of their names: one past the last.
inline constexpr std::size_t kVerdicts = static_cast<std::size_t>(Verdict::Unknown) + 1;
std::string_view VerdictName(Verdict verdict);  // "valid", "blocked", "unknown"
std::string_view VerdictLabel(Verdict verdict); // "有效", "锁死", "未知"

// A data access group, or the trailer: the card's blocks under it and their bits.
struct AccessGroup {
    std::span<const int> blocks; // into tables that live as long as the program
    AccessBits bits;
    std::string conditions; // the table key: one condition code a digit
};

struct SectorReport {
    int sector = 0;
    int trailerBlock = 0;
    std::optional<std::string> access; // bytes 6 to 9, eight digits
    Verdict verdict = Verdict::Unknown;
    std::vector<BitFlaw> flaws;
    std::vector<AccessGroup> groups; // three data groups and the trailer, when valid
    // The data groups the bits make value blocks: a key may increment or decrement them but
    // not write them.
    std::array<bool, 3> valueGroups{};
    std::optional<std::string> keyA, keyB;
};

// What block 0 says of a 4-byte UID's check byte.
enum class BccVerdict {
    Valid,
    Invalid,
    NoBcc,   // a 7- or 10-byte UID, stated or read from block 0, whose block 0 has no BCC
    Unknown, // block 0's first five bytes are placeholders
};

// A block the access bits make a value block: what it holds.
struct ValueBlockEntry {
    int sector = 0;
    int block = 0;
    bool known = false;              // every byte of it known
    std::optional<ValueBlock> value; // where its copies agree
    std::string disagreements;       // what disagrees, where they do not
};

struct CardReport {
    DumpFormat format;
    DumpOrigin origin = DumpOrigin::File;
    // The card the dump is for, and the one to write it to: block 0's where the file is larger
    // only by padding ("padding" finding), else the file's. `sectors` stop where it ends.
    CardKind card;
    std::optional<std::string> uid;
    bool uidAssumed =
        false; // read from block 0, as 4 bytes or as block 0 says 7; the file does not say
    BccVerdict bcc = BccVerdict::Unknown;
    std::vector<SectorReport> sectors;
    std::vector<Finding> findings;
    std::optional<Mad> mad;           // where sector 0 holds or announces a directory
    std::optional<NdefContents> ndef; // where the directory gives sectors to NDEF
    std::vector<ValueBlockEntry> valueBlocks;
    std::vector<CardNumber> cardNumbers; // of the UID, where it is known
};

CardReport ReportDump(const Dump& dump);

// The card a dump is for, as its report judges it: block 0's card where the file is larger only
// by sectors of 00 or FF (a 1K dump saved as 4,096 bytes), the file's own otherwise.
CardKind CardOfDump(const Dump& dump);
// The dump as the card it is for: the padding past that card's sectors left out.
Dump DumpForItsCard(const Dump& dump);

// Reports many dumps in turn; what their sectors share is worked out once.
class DumpReporter {
public:
    DumpReporter();
    ~DumpReporter();
    CardReport Report(const Dump& dump);

private:
    std::unique_ptr<class AccessAnalyses> analyses_;
};

// One trailer on its own, its data groups numbered as a small sector's blocks 0 to 2; without
// `keysGiven` nothing is said of the keys.
struct TrailerReport {
    SectorReport sector;
    std::vector<Finding> findings;
};
TrailerReport ReportTrailer(const Trailer& trailer, bool keysGiven);

// The findings of that code, in order.
std::vector<const Finding*> FindingsCoded(std::span<const Finding> findings, FindingCode code);
// The first finding of that code, nullptr when there is none.
const Finding* FirstFinding(std::span<const Finding> findings, FindingCode code);

// Why a byte is unknown, as the findings say it: "文件中为占位符" or "读卡时未能读出".
std::string_view UnknownCause(DumpOrigin origin);

// The highest level among the findings; Info when there are none.
Level HighestLevel(std::span<const Finding> findings);

} // namespace vessaro::cards
