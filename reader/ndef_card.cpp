// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader/ndef_card.h"

#include <algorithm>
#include <map>

#include "reader/read_card.h"

namespace vessaro::reader {
namespace {

constexpr std::array<std::uint8_t, 16> kTransportTrailer = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

Block BlockOf(const cards::Dump& dump, int block) {
    Block bytes{};
    const auto held = dump.Block(block);
    std::copy(held.begin(), held.end(), bytes.begin());
    return bytes;
}

std::vector<Key> WithDirectoryKeys(std::vector<Key> keys) {
    keys.insert(keys.begin(), {cards::kMadKeyA, cards::kNdefKeyA});
    return keys;
}

// The sectors an NDEF message of `bytes` fills from sector 1 on, the directory's own sectors
// (0, and 16 on a 4K) left out; nullopt where the card has not room.
std::optional<std::vector<int>> SectorsFor(std::size_t bytes, cards::CardKind kind) {
    std::vector<int> sectors;
    std::size_t room = 0;
    for (int sector = 1; sector < cards::SectorCount(kind) && room < bytes; ++sector) {
        if (sector == cards::kMad2Sector)
            continue;
        sectors.push_back(sector);
        room += static_cast<std::size_t>(cards::BlocksInSector(sector) - 1) * cards::kBlockSize;
    }
    if (room < bytes)
        return std::nullopt;
    return sectors;
}

// Whether what was read back holds the records asked for, in order.
bool HoldsRecords(const std::optional<cards::NdefContents>& ndef,
                  const std::vector<cards::NdefRecordInput>& records) {
    if (!ndef || ndef->messages.empty() || !ndef->messages.front().complete)
        return false;
    const auto& found = ndef->messages.front().records;
    if (found.size() != records.size())
        return false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const cards::NdefRecordInput& wanted = records[i];
        const cards::NdefRecord& record = found[i];
        if (wanted.kind == cards::NdefRecordInput::Kind::Uri
                ? record.uri != wanted.value
                : record.text != wanted.value || record.language != wanted.language)
            return false;
    }
    return true;
}

} // namespace

bool FreeSector(const cards::Dump& dump, int sector) {
    for (int block = cards::FirstBlock(sector); block <= cards::TrailerBlock(sector); ++block) {
        if (block == 0)
            continue;
        if (!dump.Known(block))
            return false;
        const Block bytes = BlockOf(dump, block);
        if (block == cards::TrailerBlock(sector)
                ? bytes != kTransportTrailer
                : std::any_of(bytes.begin(), bytes.end(), [](auto b) { return b != 0; }))
            return false;
    }
    return true;
}

NdefReading ReadNdef(CardSession& session, std::vector<Key> keys) {
    ReadOptions options;
    options.keys = WithDirectoryKeys(std::move(keys));
    const CardReading reading = ReadCard(session.Card(), options);
    NdefReading found{reading.uid, reading.kind, cards::DecodeMad(reading.dump, reading.kind), {}};
    if (found.mad)
        found.ndef = cards::DecodeNdef(reading.dump, *found.mad, reading.kind);
    return found;
}

NdefWriteOutcome WriteNdef(CardSession& session, const NdefWriteRequest& request) {
    NdefWriteOutcome outcome;
    ClassicCard& card = session.Card();
    ReadOptions options;
    options.keys = WithDirectoryKeys(request.keys);
    const CardReading before = ReadCard(card, options);
    outcome.uid = before.uid;

    const std::vector<std::uint8_t> tlv = cards::EncodeNdefTlv(request.records);
    const auto sectors = SectorsFor(tlv.size(), before.kind);
    if (!sectors) {
        outcome.error = ReaderError(Failure::Declined, ReaderText::NdefTooLarge,
                                    {.detail = std::string(cards::CardName(before.kind)),
                                     .count = static_cast<int>(tlv.size())});
        return outcome;
    }
    outcome.sectors = *sectors;
    std::map<int, std::uint16_t> applications;
    for (const int sector : *sectors)
        applications[sector] = cards::kNdefAid;
    const cards::MadImage mad = cards::EncodeMad(before.kind, applications);
    const auto blocks = cards::NdefBlocks(tlv, *sectors).value();

    WriteRequest write;
    SectorPlan directory{
        0, {{1, mad.block1}, {2, mad.block2}}, cards::MadTrailer(mad.gpb, request.keyB), {}};
    write.plan.push_back(directory);
    if (mad.mad2) {
        SectorPlan second{cards::kMad2Sector, {}, cards::MadTrailer(mad.gpb, request.keyB), {}};
        for (int i = 0; i < 3; ++i)
            second.data.emplace_back(cards::FirstBlock(cards::kMad2Sector) + i,
                                     (*mad.mad2)[static_cast<std::size_t>(i)]);
        write.plan.push_back(second);
    }
    for (const int sector : *sectors) {
        SectorPlan plan{sector, {}, cards::NdefTrailer(request.keyB), {}};
        for (const auto& [block, bytes] : blocks) {
            if (cards::SectorOfBlock(block) == sector)
                plan.data.emplace_back(block, bytes);
        }
        write.plan.push_back(plan);
    }
    for (const SectorPlan& plan : write.plan) {
        if (!FreeSector(before.dump, plan.sector))
            outcome.notFree.push_back(plan.sector);
    }
    std::sort(outcome.notFree.begin(), outcome.notFree.end());
    if (!outcome.notFree.empty() && !request.overwrite) {
        std::string list;
        for (const int sector : outcome.notFree)
            list += (list.empty() ? "" : "、") + std::to_string(sector);
        outcome.error =
            ReaderError(Failure::Declined, ReaderText::NdefSectorsNotFree, {.detail = list});
        return outcome;
    }
    write.keys.given = request.keys;
    write.keys.given.push_back(request.keyB);
    write.confirmedUid = before.uid;
    outcome.write = WriteToCard(session, write);
    if (outcome.write.error) {
        outcome.error = outcome.write.error;
        return outcome;
    }
    try {
        outcome.readBack = ReadNdef(session, {request.keyB});
    } catch (const ReaderError& error) {
        outcome.error = error;
        return outcome;
    }
    outcome.verified = HoldsRecords(outcome.readBack->ndef, request.records);
    return outcome;
}

} // namespace vessaro::reader
