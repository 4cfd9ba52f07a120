// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/sector_report.h"

#include <algorithm>
#include <unordered_map>

#include "cards/card_identity.h"
#include "cards/value_block.h"
#include "rules/access_rights.h"
#include "rules/access_text.h"
#include "rules/card_safety.h"
#include "rules/hex.h"

namespace vessaro::cards {
namespace {

// Judges a dump's sectors and block 0 and records the results as fields and as findings with a
// level and a code. DumpReporter::Report first settles how block 0 is laid out, then which card to
// report, and only then walks that card's sectors, since the card decides how many there are. For
// each sector the trailer is checked first, because the value-block findings need the groups that
// a valid trailer yields. Analyses of access bytes are cached across dumps, and the block lists
// that reports point to live in static layouts, so reports don't depend on the reporter's lifetime
// for them.
std::string JoinBlocks(std::span<const int> blocks) {
    std::string text;
    for (int block : blocks)
        text += (text.empty() ? "块 " : "、") + std::to_string(block);
    return text;
}

template <std::size_t N>
std::optional<std::string> HexOf(const std::optional<std::array<std::uint8_t, N>>& bytes) {
    return bytes ? std::optional(HexText(*bytes)) : std::nullopt;
}

using AccessBitBytes = std::array<std::uint8_t, 3>;

// What bytes 6 to 8 say, whatever sector they stand in.
struct AccessAnalysis {
    AccessTextCheck check;
    SectorBits bits{};
    std::array<std::string, 4> conditions; // data groups 0 to 2, then the trailer
    std::string warning, frozen, keyBReadable;
    std::array<bool, 3> valueGroups{};
};

// Transport bits let every key read, write, increment and decrement, and such a block holds
// whatever was written. A block is meant as a value block where the bits give a key value
// operations but not the write: that key can change it only as a value.
bool ValueConfigured(const SectorBits& bits, int group) {
    for (const KeyKind key : {KeyKind::A, KeyKind::B}) {
        const bool valueOperations = MayOnData(bits, group, Operation::Increment, key) ||
                                     MayOnData(bits, group, Operation::Decrement, key);
        if (valueOperations && !MayOnData(bits, group, Operation::Write, key))
            return true;
    }
    return false;
}

AccessAnalysis Analyse(const AccessBitBytes& bytes) {
    AccessAnalysis analysis{CheckAccessBytes(bytes), {}, {}, {}, {}, {}};
    if (analysis.check.verdict != AccessTextCheck::Verdict::Valid) {
        analysis.warning = AccessTextWarning(analysis.check);
        return analysis;
    }
    analysis.bits = AccessBitsOfBytes(bytes);
    for (int group = 0; group < 3; ++group)
        analysis.conditions[static_cast<std::size_t>(group)] =
            DataConditionsForBits(BitKey(analysis.bits[static_cast<std::size_t>(group)]))
                .value_or("");
    analysis.conditions[kTrailerBlock] =
        TrailerConditionsForBits(BitKey(analysis.bits[kTrailerBlock])).value_or("");
    for (int group = 0; group < 3; ++group)
        analysis.valueGroups[static_cast<std::size_t>(group)] =
            ValueConfigured(analysis.bits, group);
    analysis.frozen = FrozenNote(analysis.bits);
    analysis.keyBReadable = KeyBReadableNote(analysis.bits);
    return analysis;
}

} // namespace

// Cards' sectors mostly share a handful of access texts; each is analysed once. Random bytes
// make every text new, so the cache starts afresh once it holds a few thousand.
class AccessAnalyses {
public:
    // The reference holds until a later call with new bytes empties the cache, so it must not be
    // kept across calls.
    const AccessAnalysis& Of(const AccessBitBytes& bytes) {
        // Three bytes fit side by side in 32 bits, so different bytes never share a key: FF 07 80
        // becomes 0xFF0780.
        const std::uint32_t key =
            static_cast<std::uint32_t>(bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
        if (const auto found = cache_.find(key); found != cache_.end())
            return found->second;
        // Checked only after a miss, so texts already held are still served from a full cache.
        if (cache_.size() >= kMaxEntries)
            cache_.clear();
        return cache_.emplace(key, Analyse(bytes)).first->second;
    }

private:
    static constexpr std::size_t kMaxEntries = 4096;
    std::unordered_map<std::uint32_t, AccessAnalysis> cache_;
};

namespace {

using AnalysisCache = AccessAnalyses;

// The data groups and the trailer block of every sector, worked out once; the reports point
// into them.
struct SectorLayout {
    std::array<std::vector<int>, 3> groups;
    int trailer = 0;
};

const SectorLayout& LayoutOfSector(int sector) {
    // Built on the first call and kept until the program ends, which lets reports hold views of
    // the block lists. The sector must lie in 0 to kMaxSectors - 1, as the index is not checked.
    static const auto layouts = [] {
        std::array<SectorLayout, kMaxSectors> all;
        for (int s = 0; s < kMaxSectors; ++s)
            all[static_cast<std::size_t>(s)] = {DataGroups(s), TrailerBlock(s)};
        return all;
    }();
    return layouts[static_cast<std::size_t>(sector)];
}

// A trailer on its own: its data groups numbered as a small sector's blocks.
const SectorLayout& LoneTrailerLayout() {
    // Static for the same reason: the report that ReportTrailer returns views these numbers after
    // the call has ended.
    static const SectorLayout layout{{{{0}, {1}, {2}}}, kTrailerBlock};
    return layout;
}

// The order is fixed, data groups 0 to 2 and then the trailer. The JSON and text tables and
// AddValueBlocks tell the trailer by its last place.
std::vector<AccessGroup> Groups(const AccessAnalysis& analysis,
                                const std::array<std::vector<int>, 3>& data,
                                std::span<const int> trailer) {
    std::vector<AccessGroup> groups;
    groups.reserve(4);
    for (std::size_t group = 0; group < 3; ++group)
        groups.push_back({data[group], analysis.bits[group], analysis.conditions[group]});
    groups.push_back({trailer, analysis.bits[kTrailerBlock], analysis.conditions[kTrailerBlock]});
    return groups;
}

// A note of the rules as a finding: its level's label ("[警告]") takes the place of the "注意："
// that opens it in the main window, so the line carries one label, not two.
std::string AsFinding(std::string_view note) {
    constexpr std::string_view kNotePrefix = "注意：";
    if (note.starts_with(kNotePrefix))
        note.remove_prefix(kNotePrefix.size());
    return std::string(note);
}

void AddNote(std::vector<Finding>& findings, Level level, FindingCode code,
             std::optional<int> sector, std::string message) {
    // Callers pass the rules' notes without testing them; an empty one means the rule doesn't
    // apply.
    if (!message.empty())
        findings.push_back({level, code, sector, std::move(message)});
}

// "（文件中为占位符）", after the word "未知".
std::string UnknownBecause(DumpOrigin origin) {
    return "（" + std::string(UnknownCause(origin)) + "）";
}

void AddKeyFindings(const SectorReport& report, std::optional<int> sector, DumpOrigin origin,
                    std::vector<Finding>& findings) {
    std::string unknown;
    if (!report.keyA)
        unknown = "A密码";
    // With both keys missing the text becomes "A密码和B密码", so one finding covers the two.
    if (!report.keyB)
        unknown += unknown.empty() ? "B密码" : "和B密码";
    if (!unknown.empty())
        AddNote(findings, Level::Info, FindingCode::KeyUnknown, sector,
                unknown + "未知" + UnknownBecause(origin) + "，写入前须补上真实的密码。");
}

// The trailer's own part: access text, verdict, keys, and what writing it would do.
TrailerReport ReportTrailerAt(int sector, std::optional<int> findingSector,
                              const SectorLayout& layout, const Trailer& trailer, DumpOrigin origin,
                              AnalysisCache& cache) {
    TrailerReport result;
    SectorReport& report = result.sector;
    report.sector = sector;
    report.trailerBlock = layout.trailer;
    report.access = HexOf(trailer.Access());
    report.keyA = HexOf(trailer.KeyA());
    report.keyB = HexOf(trailer.KeyB());
    std::vector<Finding>& findings = result.findings;
    if (!report.access)
        AddNote(findings, Level::Warning, FindingCode::AccessUnknown, findingSector,
                "控制字节未知" + UnknownBecause(origin) + "，该密码块不能按原样写入。");
    // An unknown byte 9 matters to neither the check nor the bits.
    if (const auto bytes = trailer.AccessBitBytes()) {
        const AccessAnalysis& analysis = cache.Of(*bytes);
        report.flaws = analysis.check.flaws;
        if (analysis.check.verdict == AccessTextCheck::Verdict::Valid) {
            report.verdict = Verdict::Valid;
            report.groups = Groups(analysis, layout.groups, std::span(&layout.trailer, 1));
            report.valueGroups = analysis.valueGroups;
            AddNote(findings, Level::Warning, FindingCode::AccessFrozen, findingSector,
                    AsFinding(analysis.frozen));
            AddNote(findings, Level::Info, FindingCode::KeyBReadable, findingSector,
                    AsFinding(analysis.keyBReadable));
        } else {
            report.verdict = Verdict::Blocked;
            AddNote(findings, Level::Danger, FindingCode::Blocked, findingSector, analysis.warning);
        }
    }
    AddKeyFindings(report, findingSector, origin, findings);
    return result;
}

void AddDataUnknown(const Dump& dump, int sector, std::vector<Finding>& findings) {
    std::vector<int> unknown;
    // Stops before the trailer, whose unknown bytes have findings of their own. All the unknown
    // blocks of a sector share one finding.
    for (int block = FirstBlock(sector); block < TrailerBlock(sector); ++block) {
        if (!dump.Known(block))
            unknown.push_back(block);
    }
    if (!unknown.empty())
        AddNote(findings, Level::Info, FindingCode::DataUnknown, sector,
                JoinBlocks(unknown) + " 的数据未知" + UnknownBecause(dump.Origin()) + "。");
}

std::string ValueBlockText(const Dump& dump, int block) {
    const std::string name = "块 " + std::to_string(block);
    if (!dump.Known(block))
        return name + " 数据未知";
    if (const auto value = DecodeValueBlock(dump.Block(block)))
        return name + " 是有效的值块，值为 " + std::to_string(value->value);
    return name + " 不是有效的值块";
}

void AddValueBlocks(const Dump& dump, const SectorReport& report, std::vector<Finding>& findings,
                    std::vector<ValueBlockEntry>& entries) {
    if (report.groups.size() != 4)
        return;
    std::string corrupt;
    for (std::size_t group = 0; group + 1 < report.groups.size(); ++group) {
        if (!report.valueGroups[group])
            continue;
        const AccessGroup& access = report.groups[group];
        std::string text;
        for (int block : access.blocks) {
            text += (text.empty() ? "" : "；") + ValueBlockText(dump, block);
            // Block 0 holds the UID and what the maker wrote; no card takes value operations
            // on it, whatever the bits say.
            if (block == 0)
                continue;
            ValueBlockEntry entry{report.sector, block, dump.Known(block), std::nullopt, {}};
            if (entry.known) {
                const ValueBlockCheck check = CheckValueBlock(dump.Block(block));
                entry.value = DecodeValueBlock(dump.Block(block));
                entry.disagreements = check.Disagreements();
                if (!check.Valid())
                    corrupt += (corrupt.empty() ? "块 " : "；块 ") + std::to_string(block) + " 的" +
                               entry.disagreements + "与值不符";
            }
            entries.push_back(std::move(entry));
        }
        AddNote(findings, Level::Info, FindingCode::ValueBlock, report.sector,
                JoinBlocks(access.blocks) + " 为值块配置（控制位 " + BitKey(access.bits) + "）：" +
                    text + "。");
    }
    if (!corrupt.empty())
        AddNote(findings, Level::Warning, FindingCode::ValueCorrupt, report.sector,
                corrupt + "：控制位使其为值块，卡片会拒绝对其加值、减值、恢复和转存。");
}

// The directory, the NDEF data it points at and the card's numbers.
void AddContents(const Dump& dump, CardReport& report) {
    report.mad = DecodeMad(dump, report.card);
    if (report.mad) {
        report.findings.insert(report.findings.end(), report.mad->findings.begin(),
                               report.mad->findings.end());
        report.ndef = DecodeNdef(dump, *report.mad, report.card);
        if (report.ndef)
            report.findings.insert(report.findings.end(), report.ndef->findings.begin(),
                                   report.ndef->findings.end());
    }
    if (report.uid) {
        if (const auto uid = ParseHex(*report.uid, HexBytes{1, 10}))
            report.cardNumbers = CardNumbers(*uid);
    }
}

std::string HexByte(std::uint8_t byte) {
    return HexText(std::span(&byte, 1));
}

// How block 0 is laid out: a 4-byte UID is followed by its BCC, the SAK and the ATQA; a 7-byte
// UID by the SAK and the ATQA, with no BCC.
struct BlockZero {
    std::size_t uidBytes = 4;
    bool stated = false;              // the file states the UID
    std::optional<std::size_t> sakAt; // where the SAK stands, when the layout has one
};

// A block 0 whose 4-byte reading fails its own check, whose byte 7 is a SAK and whose bytes 8
// and 9 are an ATQA saying "double-size UID" was written by a 7-byte-UID card.
bool LooksLikeSevenByteUid(const Dump& dump) {
    if (!dump.Known(0, 0, 10))
        return false;
    const auto block0 = dump.Block(0);
    const bool bccHolds = (block0[0] ^ block0[1] ^ block0[2] ^ block0[3]) == block0[4];
    return !bccHolds && IsDoubleSizeAtqa(block0[8], block0[9]) && !CardsOfSak(block0[7]).empty();
}

BlockZero LayoutOfBlockZero(const Dump& dump) {
    // A UID stated by the file settles the length, and block 0 is not used to guess it.
    if (const auto& stated = dump.StatedUid()) {
        const std::size_t bytes = stated->size();
        // For a length other than 4 or 7 no SAK position is given, and CardOfReport then keeps the
        // file's own card.
        return {bytes, true,
                bytes == 4   ? std::optional<std::size_t>(5)
                : bytes == 7 ? std::optional<std::size_t>(7)
                             : std::nullopt};
    }
    if (LooksLikeSevenByteUid(dump))
        return {7, false, 7};
    return {4, false, 5};
}

void AddBlockZero(const Dump& dump, const BlockZero& layout, CardReport& report) {
    const auto block0 = dump.Block(0);
    if (layout.stated) {
        // The stated UID is taken as it is; only one read from block 0 is marked as assumed. If
        // its bytes are unknown, no UID is reported and no note is added.
        report.uid = HexText(*dump.StatedUid());
    } else if (dump.Known(0, 0, layout.uidBytes)) {
        report.uid = HexText(block0.first(layout.uidBytes));
        report.uidAssumed = true;
        AddNote(report.findings, Level::Info, FindingCode::UidAssumed, std::nullopt,
                layout.uidBytes == 7
                    ? "文件未注明 UID 长度；块 0 的字节 8、9（ATQA " +
                          HexText(block0.subspan(8, 2)) +
                          "）表示 7 字节 UID，字节 7 为 SAK，已按 7 字节 UID 读取块 0（这种块 0 "
                          "没有 BCC）。"
                    : "文件未注明 UID 长度，已按常见的 4 字节 UID 读取块 0。");
    }
    // The BCC check below fits only the 4-byte layout; with a longer UID, byte 4 belongs to the
    // UID itself.
    if (layout.uidBytes != 4) {
        report.bcc = BccVerdict::NoBcc;
        return;
    }
    // The check needs the four UID bytes and byte 4 together; with one of them unknown the BCC
    // verdict stays Unknown.
    if (!dump.Known(0, 0, 5))
        return;
    // For the UID 01 02 03 04 the exclusive or gives 04, so byte 4 must be 04.
    const std::uint8_t bcc = block0[0] ^ block0[1] ^ block0[2] ^ block0[3];
    report.bcc = block0[4] == bcc ? BccVerdict::Valid : BccVerdict::Invalid;
    if (block0[4] == bcc)
        return;
    std::string message = "块 0 的 BCC 为 " + HexByte(block0[4]) + "，应为 " + HexByte(bcc) +
                          "（4 字节 UID 的异或）：写入可改 UID 的卡会使其无法使用。";
    // The verdict rests on the assumed length here, so the message says so.
    if (!layout.stated)
        message += "（按 4 字节 UID 判断。）";
    AddNote(report.findings, Level::Danger, FindingCode::Bcc, 0, message);
}

// Tools that save a fixed size fill what the card does not have with 00 or FF.
bool IsPadding(const Dump& dump, int sector) {
    const int first = FirstBlock(sector), last = TrailerBlock(sector);
    // A sector must be one fill throughout, trailer included, but each sector is tested anew, so
    // one of 00 and one of FF can both pass. An unknown block never counts as padding.
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        bool filled = true;
        for (int block = first; block <= last && filled; ++block) {
            const auto bytes = dump.Block(block);
            filled = dump.Known(block) && std::all_of(bytes.begin(), bytes.end(),
                                                      [&](std::uint8_t b) { return b == fill; });
        }
        if (filled)
            return true;
    }
    return false;
}

bool PaddedFrom(const Dump& dump, int firstSector) {
    for (int sector = firstSector; sector < SectorCount(dump.Card()); ++sector) {
        if (!IsPadding(dump, sector))
            return false;
    }
    return true;
}

std::string CardNames(const std::vector<CardKind>& cards) {
    std::string names;
    for (CardKind card : cards)
        names += (names.empty() ? "" : " 或 ") + std::string(CardName(card));
    return names;
}

// The card to report (and to write): the one block 0 names where the file is larger only by
// padding, the file's own otherwise.
CardKind CardOfReport(const Dump& dump, const BlockZero& layout, std::vector<Finding>& findings) {
    // Without a readable SAK there is nothing to compare with, so the file's size decides.
    if (!layout.sakAt || !dump.Known(0, *layout.sakAt, 1))
        return dump.Card();
    const std::uint8_t sak = dump.Block(0)[*layout.sakAt];
    const std::vector<CardKind> named = CardsOfSak(sak);
    // Nothing to report when the SAK names no card, or when the file's card is among those it
    // names.
    if (named.empty() || std::find(named.begin(), named.end(), dump.Card()) != named.end())
        return dump.Card();
    const std::string sakText =
        "块 0 的 SAK 为 " + HexByte(sak) + "（" + CardNames(named) + " 卡）";
    const std::string fileCard = std::string(CardName(dump.Card())) + " 卡";
    // Tried in the order of CardsOfSak, smaller first. For SAK 08 on a 4K file, 1K wins if all
    // sectors beyond it are padding; otherwise 2K is taken if the sectors beyond that are.
    for (CardKind card : named) {
        if (SectorCount(card) >= SectorCount(dump.Card()) || !PaddedFrom(dump, SectorCount(card)))
            continue;
        AddNote(findings, Level::Info, FindingCode::Padding, std::nullopt,
                "文件有 " + fileCard + "的大小，但" + sakText + "，扇区 " +
                    std::to_string(SectorCount(card)) + " 到 " +
                    std::to_string(SectorCount(dump.Card()) - 1) + " 每个都全为 00 或全为 FF：按 " +
                    std::string(CardName(card)) + " 卡报告，其余是填充，已略去。");
        // Report walks only this card's sectors, so the padded ones get neither an entry nor
        // findings.
        return card;
    }
    // A phone-app file leaves out the sectors it could not read, so its card may well be
    // smaller than the one block 0 names.
    const bool named_larger = SectorCount(named.front()) > SectorCount(dump.Card());
    if (dump.Format() == DumpFormat::Mct && named_larger)
        return dump.Card();
    // Reached when the file is smaller than the card named, or when its extra sectors hold more
    // than padding. The file's card is kept, so no sector with content is dropped from the report.
    AddNote(findings, Level::Info, FindingCode::SakMismatch, std::nullopt,
            sakText + "，文件却是 " + fileCard + "的数据" +
                (named_larger ? "" : "，多出的扇区不全是填充") + "：按 " + fileCard + "报告。");
    return dump.Card();
}

} // namespace

std::string_view LevelName(Level level) {
    constexpr std::string_view kNames[] = {"info", "warning", "danger"};
    static_assert(std::size(kNames) == kLevels);
    return kNames[static_cast<int>(level)];
}

std::string_view LevelLabel(Level level) {
    constexpr std::string_view kLabels[] = {"[提示]", "[警告]", "[危险]"};
    static_assert(std::size(kLabels) == kLevels);
    return kLabels[static_cast<int>(level)];
}

std::string_view FindingCodeName(FindingCode code) {
    constexpr std::string_view kNames[] = {
        "blocked",      "bcc",           "access-unknown", "access-frozen", "padding",
        "sak-mismatch", "keyb-readable", "key-unknown",    "data-unknown",  "value-block",
        "uid-assumed",  "value-corrupt", "mad-crc",        "mad-gpb",       "mad-pointer",
        "mad-key",      "ndef-tlv"};
    static_assert(std::size(kNames) == kFindingCodes);
    return kNames[static_cast<int>(code)];
}

std::string_view VerdictLabel(Verdict verdict) {
    constexpr std::string_view kLabels[] = {"有效", "锁死", "未知"};
    static_assert(std::size(kLabels) == kVerdicts);
    return kLabels[static_cast<int>(verdict)];
}

std::string_view VerdictName(Verdict verdict) {
    constexpr std::string_view kNames[] = {"valid", "blocked", "unknown"};
    static_assert(std::size(kNames) == kVerdicts);
    return kNames[static_cast<int>(verdict)];
}

// Constructor and destructor are defined in this file because the unique_ptr needs the complete
// AccessAnalyses type, which is defined above.
DumpReporter::DumpReporter() : analyses_(std::make_unique<AccessAnalyses>()) {}
DumpReporter::~DumpReporter() = default;

CardReport ReportDump(const Dump& dump) {
    // Starts with an empty cache each time; for many dumps, one DumpReporter kept across calls
    // reuses the analyses.
    return DumpReporter().Report(dump);
}

CardKind CardOfDump(const Dump& dump) {
    std::vector<Finding> findings;
    return CardOfReport(dump, LayoutOfBlockZero(dump), findings);
}

Dump DumpForItsCard(const Dump& dump) {
    const CardKind card = CardOfDump(dump);
    if (card == dump.Card())
        return dump;
    Dump cut(dump.Format(), card);
    cut.SetOrigin(dump.Origin());
    if (dump.StatedUid())
        cut.SetStatedUid(*dump.StatedUid());
    if (dump.StatedAtqa())
        cut.SetStatedAtqa(*dump.StatedAtqa());
    if (dump.StatedSak())
        cut.SetStatedSak(*dump.StatedSak());
    for (int block = 0; block < BlockCount(card); ++block) {
        const auto bytes = dump.Block(block);
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            const std::size_t offset = static_cast<std::size_t>(block) * kBlockSize + i;
            const std::uint8_t digits = dump.KnownDigits(offset);
            if (digits & 0xF0)
                cut.SetDigit(offset, true, static_cast<std::uint8_t>(bytes[i] >> 4));
            if (digits & 0x0F)
                cut.SetDigit(offset, false, bytes[i]);
        }
    }
    return cut;
}

CardReport DumpReporter::Report(const Dump& dump) {
    CardReport report{dump.Format(), dump.Origin(),       dump.Card(), std::nullopt,
                      false,         BccVerdict::Unknown, {},          {},
                      std::nullopt,  std::nullopt,        {},          {}};
    AnalysisCache& cache = *analyses_;
    const BlockZero layout = LayoutOfBlockZero(dump);
    AddBlockZero(dump, layout, report);
    report.card = CardOfReport(dump, layout, report.findings);
    report.sectors.reserve(static_cast<std::size_t>(SectorCount(report.card)));
    for (int sector = 0; sector < SectorCount(report.card); ++sector) {
        TrailerReport part = ReportTrailerAt(sector, sector, LayoutOfSector(sector),
                                             Trailer::InDump(dump, sector), dump.Origin(), cache);
        AddDataUnknown(dump, sector, part.findings);
        AddValueBlocks(dump, part.sector, part.findings, report.valueBlocks);
        report.findings.insert(report.findings.end(), part.findings.begin(), part.findings.end());
        report.sectors.push_back(std::move(part.sector));
    }
    AddContents(dump, report);
    return report;
}

TrailerReport ReportTrailer(const Trailer& trailer, bool keysGiven) {
    AnalysisCache cache;
    TrailerReport report =
        ReportTrailerAt(0, std::nullopt, LoneTrailerLayout(), trailer, DumpOrigin::File, cache);
    // When the caller gave no keys, their absence says nothing about the trailer, so those
    // findings are dropped.
    if (!keysGiven)
        std::erase_if(report.findings,
                      [](const Finding& f) { return f.code == FindingCode::KeyUnknown; });
    return report;
}

std::vector<const Finding*> FindingsCoded(std::span<const Finding> findings, FindingCode code) {
    // The pointers lead into the caller's findings and hold only as long as that storage stays
    // unchanged.
    std::vector<const Finding*> coded;
    for (const Finding& finding : findings) {
        if (finding.code == code)
            coded.push_back(&finding);
    }
    return coded;
}

const Finding* FirstFinding(std::span<const Finding> findings, FindingCode code) {
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [&](const Finding& f) { return f.code == code; });
    return found == findings.end() ? nullptr : &*found;
}

std::string_view UnknownCause(DumpOrigin origin) {
    return origin == DumpOrigin::Card ? "读卡时未能读出" : "文件中为占位符";
}

Level HighestLevel(std::span<const Finding> findings) {
    // Also the answer for no findings at all. The comparison relies on the enumerators rising from
    // info through warning to danger.
    Level highest = Level::Info;
    for (const Finding& finding : findings)
        highest = std::max(highest, finding.level);
    return highest;
}

} // namespace vessaro::cards
