// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/sector_report.h"

#include <algorithm>
#include <unordered_map>

#include "rules/access_text.h"

namespace vessaro::cards {
namespace {

constexpr std::size_t kKeyBytes = 6;
constexpr std::size_t kAccessOffset = 6, kAccessBytes = 4, kKeyBOffset = 10;

std::string JoinBlocks(std::span<const int> blocks) {
    std::string text;
    for (int block : blocks)
        text += (text.empty() ? "块 " : "、") + std::to_string(block);
    return text;
}

// The eight digits of bytes 6 to 9 to check and interpret; an unknown byte 9 does not matter
// to either.
std::optional<std::string> AccessDigits(std::span<const std::uint8_t, kBlockSize> trailer,
                                        std::span<const bool, kBlockSize> known) {
    if (!known[6] || !known[7] || !known[8])
        return std::nullopt;
    std::array<std::uint8_t, 4> bytes = {trailer[6], trailer[7], trailer[8],
                                         known[9] ? trailer[9] : std::uint8_t{0}};
    return HexText(bytes);
}

std::optional<std::string> KnownHex(std::span<const std::uint8_t, kBlockSize> trailer,
                                    std::span<const bool, kBlockSize> known, std::size_t first,
                                    std::size_t count) {
    const auto flags = known.subspan(first, count);
    if (!std::all_of(flags.begin(), flags.end(), [](bool k) { return k; }))
        return std::nullopt;
    return HexText(trailer.subspan(first, count));
}

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// What bytes 6 to 8 say, whatever sector they stand in.
struct AccessAnalysis {
    AccessTextCheck check;
    SectorBits bits{};
    std::array<std::string, 4> conditions; // data groups 0 to 2, then the trailer
    std::string warning, frozen, keyBReadable;
};

AccessAnalysis Analyse(const std::string& digits) {
    AccessAnalysis analysis{CheckAccessText(Wide(digits)), {}, {}, {}, {}, {}};
    if (analysis.check.verdict != AccessTextCheck::Verdict::Valid) {
        analysis.warning = AccessTextWarning(analysis.check);
        return analysis;
    }
    analysis.bits = InterpretAccessText(Wide(digits));
    for (int group = 0; group < 3; ++group)
        analysis.conditions[static_cast<std::size_t>(group)] =
            DataConditionsForBits(BitKey(analysis.bits[static_cast<std::size_t>(group)]))
                .value_or("");
    analysis.conditions[kTrailerBlock] =
        TrailerConditionsForBits(BitKey(analysis.bits[kTrailerBlock])).value_or("");
    analysis.frozen = FrozenNote(analysis.bits);
    analysis.keyBReadable = KeyBReadableNote(analysis.bits);
    return analysis;
}

} // namespace

// Cards' sectors mostly share a handful of access texts; each is analysed once.
class AccessAnalyses {
public:
    const AccessAnalysis& Of(const std::string& digits) {
        auto [entry, added] = cache_.try_emplace(digits.substr(0, 6));
        if (added)
            entry->second = Analyse(digits);
        return entry->second;
    }

private:
    std::unordered_map<std::string, AccessAnalysis> cache_;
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
    static const SectorLayout layout{{{{0}, {1}, {2}}}, kTrailerBlock};
    return layout;
}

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

void AddNote(std::vector<Finding>& findings, Level level, std::string code,
             std::optional<int> sector, std::string message) {
    if (!message.empty())
        findings.push_back({level, std::move(code), sector, std::move(message)});
}

void AddKeyFindings(const SectorReport& report, std::optional<int> sector,
                    std::vector<Finding>& findings) {
    std::string unknown;
    if (!report.keyA)
        unknown = "A密码";
    if (!report.keyB)
        unknown += unknown.empty() ? "B密码" : "和B密码";
    if (!unknown.empty())
        AddNote(findings, Level::Info, "key-unknown", sector,
                unknown + "未知（文件中为占位符），写入前须补上真实的密码。");
}

// The trailer's own part: access text, verdict, keys, and what writing it would do.
TrailerReport ReportTrailerAt(int sector, std::optional<int> findingSector,
                              const SectorLayout& layout,
                              std::span<const std::uint8_t, kBlockSize> trailer,
                              std::span<const bool, kBlockSize> known, AnalysisCache& cache) {
    TrailerReport result;
    SectorReport& report = result.sector;
    report.sector = sector;
    report.trailerBlock = layout.trailer;
    report.access = KnownHex(trailer, known, kAccessOffset, kAccessBytes);
    report.keyA = KnownHex(trailer, known, 0, kKeyBytes);
    report.keyB = KnownHex(trailer, known, kKeyBOffset, kKeyBytes);
    std::vector<Finding>& findings = result.findings;
    if (!report.access)
        AddNote(findings, Level::Warning, "access-unknown", findingSector,
                "控制字节未知（文件中为占位符），该密码块不能按原样写入。");
    if (const auto digits = AccessDigits(trailer, known)) {
        const AccessAnalysis& analysis = cache.Of(*digits);
        report.flaws = analysis.check.flaws;
        if (analysis.check.verdict == AccessTextCheck::Verdict::Valid) {
            report.verdict = Verdict::Valid;
            report.groups = Groups(analysis, layout.groups, std::span(&layout.trailer, 1));
            AddNote(findings, Level::Warning, "access-frozen", findingSector, analysis.frozen);
            AddNote(findings, Level::Info, "keyb-readable", findingSector, analysis.keyBReadable);
        } else {
            report.verdict = Verdict::Blocked;
            AddNote(findings, Level::Danger, "blocked", findingSector, analysis.warning);
        }
    }
    AddKeyFindings(report, findingSector, findings);
    return result;
}

std::array<bool, kBlockSize> KnownFlags(const Dump& dump, int block) {
    const auto known = dump.KnownFlags(block);
    std::array<bool, kBlockSize> flags{};
    std::transform(known.begin(), known.end(), flags.begin(),
                   [](std::uint8_t k) { return k != 0; });
    return flags;
}

void AddDataUnknown(const Dump& dump, int sector, std::vector<Finding>& findings) {
    std::vector<int> unknown;
    for (int block = FirstBlock(sector); block < TrailerBlock(sector); ++block) {
        if (!dump.Known(block))
            unknown.push_back(block);
    }
    if (!unknown.empty())
        AddNote(findings, Level::Info, "data-unknown", sector,
                JoinBlocks(unknown) + " 的数据未知（文件中为占位符）。");
}

std::string ValueBlockText(const Dump& dump, int block) {
    const std::string name = "块 " + std::to_string(block);
    if (!dump.Known(block))
        return name + " 数据未知";
    if (const auto value = ValueBlockValue(dump.Block(block)))
        return name + " 是有效的值块，值为 " + std::to_string(*value);
    return name + " 不是有效的值块";
}

void AddValueBlocks(const Dump& dump, const SectorReport& report, std::vector<Finding>& findings) {
    for (std::size_t group = 0; group + 1 < report.groups.size(); ++group) {
        // Bits 110 and 001 are the value-block configurations.
        const AccessBits& triple = report.groups[group].bits;
        if (triple != AccessBits{1, 1, 0} && triple != AccessBits{0, 0, 1})
            continue;
        const std::string bits = BitKey(triple);
        std::string text;
        for (int block : report.groups[group].blocks)
            text += (text.empty() ? "" : "；") + ValueBlockText(dump, block);
        AddNote(findings, Level::Info, "value-block", report.sector,
                JoinBlocks(report.groups[group].blocks) + " 为值块配置（控制位 " + bits + "）：" +
                    text + "。");
    }
}

// Block 0 of a 4-byte-UID card: UID, BCC (their XOR), SAK, ATQA, manufacturer data.
void AddBlockZero(const Dump& dump, CardReport& report) {
    const auto& stated = dump.StatedUid();
    const auto block0 = dump.Block(0);
    if (stated) {
        report.uid = HexText(*stated);
    } else if (dump.Known(0, 0, 4)) {
        report.uid = HexText(block0.first(4));
        report.uidAssumed = true;
        AddNote(report.findings, Level::Info, "uid-assumed", std::nullopt,
                "文件未注明 UID 长度，已按常见的 4 字节 UID 读取块 0。");
    }
    if (stated && stated->size() != 4) {
        report.bcc = BccVerdict::NoBcc;
        return;
    }
    if (!dump.Known(0, 0, 5))
        return;
    const std::uint8_t bcc = block0[0] ^ block0[1] ^ block0[2] ^ block0[3];
    report.bcc = block0[4] == bcc ? BccVerdict::Valid : BccVerdict::Invalid;
    if (block0[4] == bcc)
        return;
    std::string message = "块 0 的 BCC 为 " + HexText(block0.subspan(4, 1)) + "，应为 " +
                          HexText(std::span(&bcc, 1)) +
                          "（4 字节 UID 的异或）：写入可改 UID 的卡会使其无法使用。";
    if (!stated)
        message += "（按 4 字节 UID 判断。）";
    AddNote(report.findings, Level::Danger, "bcc", 0, message);
}

} // namespace

std::string_view LevelName(Level level) {
    constexpr std::string_view kNames[] = {"info", "warning", "danger"};
    return kNames[static_cast<int>(level)];
}

std::string_view LevelLabel(Level level) {
    constexpr std::string_view kLabels[] = {"[提示]", "[警告]", "[危险]"};
    return kLabels[static_cast<int>(level)];
}

std::string_view VerdictLabel(Verdict verdict) {
    constexpr std::string_view kLabels[] = {"有效", "锁死", "未知"};
    return kLabels[static_cast<int>(verdict)];
}

std::string_view VerdictName(Verdict verdict) {
    constexpr std::string_view kNames[] = {"valid", "blocked", "unknown"};
    return kNames[static_cast<int>(verdict)];
}

DumpReporter::DumpReporter() : analyses_(std::make_unique<AccessAnalyses>()) {}
DumpReporter::~DumpReporter() = default;

CardReport ReportDump(const Dump& dump) {
    return DumpReporter().Report(dump);
}

CardReport DumpReporter::Report(const Dump& dump) {
    CardReport report{dump.Format(), dump.Card(), std::nullopt, false, BccVerdict::Unknown, {}, {}};
    AnalysisCache& cache = *analyses_;
    report.sectors.reserve(static_cast<std::size_t>(SectorCount(dump.Card())));
    AddBlockZero(dump, report);
    for (int sector = 0; sector < SectorCount(dump.Card()); ++sector) {
        const int trailer = TrailerBlock(sector);
        const std::array<bool, kBlockSize> known = KnownFlags(dump, trailer);
        TrailerReport part = ReportTrailerAt(sector, sector, LayoutOfSector(sector),
                                             dump.Block(trailer), known, cache);
        AddDataUnknown(dump, sector, part.findings);
        AddValueBlocks(dump, part.sector, part.findings);
        report.findings.insert(report.findings.end(), part.findings.begin(), part.findings.end());
        report.sectors.push_back(std::move(part.sector));
    }
    return report;
}

TrailerReport ReportTrailer(std::span<const std::uint8_t, kBlockSize> trailer,
                            std::span<const bool, kBlockSize> known, bool keysGiven) {
    AnalysisCache cache;
    TrailerReport report =
        ReportTrailerAt(0, std::nullopt, LoneTrailerLayout(), trailer, known, cache);
    if (!keysGiven)
        std::erase_if(report.findings, [](const Finding& f) { return f.code == "key-unknown"; });
    return report;
}

std::optional<std::int32_t> ValueBlockValue(std::span<const std::uint8_t, kBlockSize> block) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (block[i + 4] != static_cast<std::uint8_t>(~block[i]) || block[i + 8] != block[i])
            return std::nullopt;
    }
    if (block[13] != static_cast<std::uint8_t>(~block[12]) || block[14] != block[12] ||
        block[15] != block[13])
        return std::nullopt;
    const std::uint32_t value =
        block[0] | block[1] << 8 | block[2] << 16 | static_cast<std::uint32_t>(block[3]) << 24;
    return static_cast<std::int32_t>(value);
}

Level HighestLevel(std::span<const Finding> findings) {
    Level highest = Level::Info;
    for (const Finding& finding : findings)
        highest = std::max(highest, finding.level);
    return highest;
}

} // namespace vessaro::cards
