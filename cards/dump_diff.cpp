// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/dump_diff.h"

#include <algorithm>

#include "cards/report_contents.h"
#include "cards/sector_report.h"
#include "rules/access_tables.h"

namespace vessaro::cards {
namespace {

constexpr std::string_view kUnknown = "未知";

constexpr std::array<std::string_view, 4> kDataColumns = {"读", "写", "加值", "减值、值转移"};
constexpr std::array<std::string_view, 6> kTrailerColumns = {"A密码读",    "A密码写", "控制字节读",
                                                             "控制字节写", "B密码读", "B密码写"};

std::string OrUnknown(const std::optional<std::string>& text) {
    return text ? *text : std::string(kUnknown);
}

std::string BlocksText(std::span<const int> blocks) {
    if (blocks.size() == 1)
        return "块 " + std::to_string(blocks.front());
    return "块 " + std::to_string(blocks.front()) + "-" + std::to_string(blocks.back());
}

// Hex of the bytes, ?? for an unknown one.
std::string Bytes(const Dump& dump, int block, std::size_t first, std::size_t count) {
    std::string text;
    const auto bytes = dump.Block(block);
    const auto known = dump.KnownFlags(block);
    for (std::size_t i = first; i < first + count; ++i)
        text += known[i] ? HexText(bytes.subspan(i, 1)) : "??";
    return text;
}

struct Sides {
    const Dump& before;
    const Dump& after;
    const CardReport& beforeReport;
    const CardReport& afterReport;
};

class Differ {
public:
    Differ(const Sides& sides, const DiffOptions& options) : sides_(sides), options_(options) {}

    DumpDiff Run() {
        CompareCards();
        const int sectors =
            std::max(SectorCount(sides_.beforeReport.card), SectorCount(sides_.afterReport.card));
        for (int sector = 0; sector < sectors; ++sector)
            CompareSector(sector);
        CompareMad();
        CompareNdef();
        return std::move(diff_);
    }

private:
    void Add(Difference difference) { diff_.differences.push_back(std::move(difference)); }

    void CompareCards() {
        const CardReport& a = sides_.beforeReport;
        const CardReport& b = sides_.afterReport;
        if (a.card != b.card)
            Add({DiffKind::Card,
                 std::nullopt,
                 std::nullopt,
                 std::string(CardName(a.card)),
                 std::string(CardName(b.card)),
                 "卡片类型 " + std::string(CardName(a.card)) + " → " +
                     std::string(CardName(b.card)),
                 {},
                 std::nullopt,
                 false});
        if (!options_.ignoreBlock0 && a.uid != b.uid)
            Add({DiffKind::Card,
                 std::nullopt,
                 std::nullopt,
                 OrUnknown(a.uid),
                 OrUnknown(b.uid),
                 "UID " + OrUnknown(a.uid) + " → " + OrUnknown(b.uid),
                 {},
                 std::nullopt,
                 !a.uid || !b.uid});
    }

    void CompareSector(int sector) {
        const bool inBefore = sector < SectorCount(sides_.beforeReport.card);
        const bool inAfter = sector < SectorCount(sides_.afterReport.card);
        if (!inBefore || !inAfter) {
            Add({DiffKind::Sector,
                 sector,
                 std::nullopt,
                 inBefore ? "有" : "无",
                 inAfter ? "有" : "无",
                 "扇区 " + std::to_string(sector) + " 只在" + (inBefore ? "前" : "后") +
                     "一个文件中",
                 {},
                 std::nullopt,
                 false});
            return;
        }
        const SectorReport& a = sides_.beforeReport.sectors[static_cast<std::size_t>(sector)];
        const SectorReport& b = sides_.afterReport.sectors[static_cast<std::size_t>(sector)];
        for (int block = FirstBlock(sector); block < TrailerBlock(sector); ++block) {
            if (block == 0 && options_.ignoreBlock0)
                continue;
            CompareData(sector, block);
        }
        CompareAccess(sector, a, b);
        if (!options_.ignoreKeys) {
            CompareKey(sector, DiffKind::KeyA, "A密码", 0);
            CompareKey(sector, DiffKind::KeyB, "B密码", 10);
        }
    }

    // Compares bytes [first, first + count) of the block; true where they differ.
    std::vector<ByteChange> Changes(int block, std::size_t first, std::size_t count,
                                    bool& unknownOnOneSide) const {
        std::vector<ByteChange> changes;
        const auto a = sides_.before.Block(block), b = sides_.after.Block(block);
        const auto ka = sides_.before.KnownFlags(block), kb = sides_.after.KnownFlags(block);
        unknownOnOneSide = false;
        for (std::size_t i = first; i < first + count; ++i) {
            if (!ka[i] && !kb[i])
                continue;
            if (ka[i] && kb[i] && a[i] == b[i])
                continue;
            unknownOnOneSide = unknownOnOneSide || !ka[i] || !kb[i];
            changes.push_back({static_cast<int>(i), ka[i] ? std::optional(a[i]) : std::nullopt,
                               kb[i] ? std::optional(b[i]) : std::nullopt});
        }
        return changes;
    }

    const ValueBlockEntry* ValueEntry(const CardReport& report, int block) const {
        for (const ValueBlockEntry& entry : report.valueBlocks) {
            if (entry.block == block)
                return &entry;
        }
        return nullptr;
    }

    void CompareData(int sector, int block) {
        bool unknown = false;
        std::vector<ByteChange> changes = Changes(block, 0, kBlockSize, unknown);
        if (changes.empty())
            return;
        const ValueBlockEntry* a = ValueEntry(sides_.beforeReport, block);
        const ValueBlockEntry* b = ValueEntry(sides_.afterReport, block);
        if (a && b && a->value && b->value) {
            const std::int64_t change =
                static_cast<std::int64_t>(b->value->value) - a->value->value;
            std::string message = "块 " + std::to_string(block) + " 值块：" +
                                  std::to_string(a->value->value) + " → " +
                                  std::to_string(b->value->value) + "（" +
                                  (change >= 0 ? "+" : "") + std::to_string(change) + "）";
            if (a->value->address != b->value->address)
                message += "，地址 " + HexText(std::span(&a->value->address, 1)) + " → " +
                           HexText(std::span(&b->value->address, 1));
            Add({DiffKind::Value, sector, block, std::to_string(a->value->value),
                 std::to_string(b->value->value), std::move(message), std::move(changes), change,
                 false});
            return;
        }
        const std::string before = Bytes(sides_.before, block, 0, kBlockSize);
        const std::string after = Bytes(sides_.after, block, 0, kBlockSize);
        std::string message = "块 " + std::to_string(block) + "：" + ChangedBytesText(changes);
        if (unknown)
            message += "（有字节只在一边已知）";
        Add({DiffKind::Data, sector, block, before, after, std::move(message), std::move(changes),
             std::nullopt, unknown});
    }

    static std::string ByteText(const std::optional<std::uint8_t>& byte) {
        return byte ? HexText(std::span(&*byte, 1)) : "??";
    }

    static std::string ChangedBytesText(const std::vector<ByteChange>& changes) {
        std::string text;
        for (const ByteChange& change : changes) {
            text += (text.empty() ? "字节 " : "，") + std::to_string(change.offset) + " " +
                    ByteText(change.before) + " → " + ByteText(change.after);
        }
        return text;
    }

    void CompareKey(int sector, DiffKind kind, std::string_view name, std::size_t at) {
        const int trailer = TrailerBlock(sector);
        bool unknown = false;
        std::vector<ByteChange> changes = Changes(trailer, at, kKeySize, unknown);
        if (changes.empty())
            return;
        const std::string before = Bytes(sides_.before, trailer, at, kKeySize);
        const std::string after = Bytes(sides_.after, trailer, at, kKeySize);
        Add({kind, sector, trailer, before, after,
             std::string(name) + " " + before + " → " + after +
                 (unknown ? "（有字节只在一边已知）" : ""),
             std::move(changes), std::nullopt, unknown});
    }

    void CompareAccess(int sector, const SectorReport& a, const SectorReport& b) {
        const int trailer = TrailerBlock(sector);
        bool unknown = false;
        std::vector<ByteChange> changes = Changes(trailer, kKeySize, kAccessSize, unknown);
        if (changes.empty())
            return;
        const std::string before = Bytes(sides_.before, trailer, kKeySize, kAccessSize);
        const std::string after = Bytes(sides_.after, trailer, kKeySize, kAccessSize);
        std::string message = "控制字 " + before + " → " + after;
        if (unknown)
            message += "（有字节只在一边已知）";
        if (a.verdict != b.verdict)
            message += "，" + std::string(VerdictLabel(a.verdict)) + " → " +
                       std::string(VerdictLabel(b.verdict));
        const std::string conditions = ConditionChanges(a, b);
        if (!conditions.empty())
            message += "：" + conditions;
        else if (a.verdict == Verdict::Valid && b.verdict == Verdict::Valid)
            message += "：存取条件不变（只改了字节 9）";
        Add({DiffKind::Access, sector, trailer, before, after, std::move(message),
             std::move(changes), std::nullopt, unknown});
    }

    // What each block group's conditions were and are, in the main window's words.
    static std::string ConditionChanges(const SectorReport& a, const SectorReport& b) {
        if (a.verdict != Verdict::Valid || b.verdict != Verdict::Valid || a.groups.size() != 4 ||
            b.groups.size() != 4)
            return {};
        std::string text;
        for (std::size_t group = 0; group < 4; ++group) {
            const AccessGroup& ga = a.groups[group];
            const AccessGroup& gb = b.groups[group];
            if (ga.conditions == gb.conditions)
                continue;
            const bool trailer = group == 3;
            std::string changes;
            for (std::size_t i = 0; i < ga.conditions.size() && i < gb.conditions.size(); ++i) {
                if (ga.conditions[i] == gb.conditions[i])
                    continue;
                const std::string_view column = trailer ? kTrailerColumns[i] : kDataColumns[i];
                changes +=
                    (changes.empty() ? "" : "，") + std::string(column) + " " +
                    std::string(
                        kConditionNames[static_cast<std::size_t>(KeyDigit(ga.conditions, i))]) +
                    " → " +
                    std::string(
                        kConditionNames[static_cast<std::size_t>(KeyDigit(gb.conditions, i))]);
            }
            text += (text.empty() ? "" : "；") + BlocksText(ga.blocks) + "（" + BitKey(ga.bits) +
                    " → " + BitKey(gb.bits) + "）" + changes;
        }
        return text;
    }

    void CompareMad() {
        const auto& a = sides_.beforeReport.mad;
        const auto& b = sides_.afterReport.mad;
        if (!a && !b)
            return;
        const int sectors =
            std::max(SectorCount(sides_.beforeReport.card), SectorCount(sides_.afterReport.card));
        std::string text;
        for (int sector = 1; sector < sectors; ++sector) {
            const auto aidA = a ? a->AidOf(sector) : std::nullopt;
            const auto aidB = b ? b->AidOf(sector) : std::nullopt;
            if (aidA == aidB)
                continue;
            text += (text.empty() ? "" : "；") + ("扇区 " + std::to_string(sector) + " ") +
                    (a ? AidDescription(aidA) : "无目录") + " → " +
                    (b ? AidDescription(aidB) : "无目录");
        }
        if (!a || !b)
            text = std::string(a ? "应用目录（MAD）只在前一个文件中"
                                 : "应用目录（MAD）只在后一个文件中") +
                   (text.empty() ? "" : "：" + text);
        else if (!text.empty())
            text = "应用目录（MAD）：" + text;
        if (!text.empty())
            Add({DiffKind::Mad,
                 0,
                 std::nullopt,
                 a ? "有" : "无",
                 b ? "有" : "无",
                 text,
                 {},
                 std::nullopt,
                 false});
    }

    static std::vector<std::string> RecordTexts(const std::optional<NdefContents>& ndef) {
        std::vector<std::string> texts;
        if (!ndef)
            return texts;
        for (const NdefMessage& message : ndef->messages) {
            for (const NdefRecord& record : message.records)
                texts.push_back(NdefRecordText(record));
        }
        return texts;
    }

    void CompareNdef() {
        const auto a = RecordTexts(sides_.beforeReport.ndef);
        const auto b = RecordTexts(sides_.afterReport.ndef);
        if (a == b)
            return;
        std::string text;
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string before = i < a.size() ? a[i] : "（无）";
            const std::string after = i < b.size() ? b[i] : "（无）";
            if (before != after)
                text += (text.empty() ? "" : "；") + ("记录 " + std::to_string(i + 1) + " ") +
                        before + " → " + after;
        }
        Add({DiffKind::Ndef,
             std::nullopt,
             std::nullopt,
             std::to_string(a.size()) + " 条记录",
             std::to_string(b.size()) + " 条记录",
             "NDEF：" + text,
             {},
             std::nullopt,
             false});
    }

    const Sides& sides_;
    const DiffOptions& options_;
    DumpDiff diff_;
};

} // namespace

std::string_view DiffKindName(DiffKind kind) {
    constexpr std::string_view kNames[] = {"card", "sector", "key-a", "key-b", "access",
                                           "data", "value",  "mad",   "ndef"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(DiffKind::Ndef) + 1);
    return kNames[static_cast<int>(kind)];
}

DumpDiff DiffDumps(const Dump& before, const Dump& after, const DiffOptions& options) {
    const CardReport beforeReport = ReportDump(before);
    const CardReport afterReport = ReportDump(after);
    const Sides sides{before, after, beforeReport, afterReport};
    return Differ(sides, options).Run();
}

} // namespace vessaro::cards
