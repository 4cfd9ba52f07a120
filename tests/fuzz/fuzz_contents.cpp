// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds the application directory, NDEF and value-block decoders with random sectors: the
// input becomes a card's bytes, with a directory whose CRCs hold (so that the NDEF reading is
// reached) where its first byte says so, and some bytes unknown. Checks what must hold for
// every card: nothing is read past the card, an unknown directory byte is never a CRC fault,
// every record stays within what the card holds, and a dump differs in nothing from itself.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "cards/dump_diff.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "cards/report_contents.h"
#include "cards/sector_report.h"
#include "cards/value_block.h"
#include "require.h"

namespace {

using namespace vessaro::cards;
using vessaro::fuzz::Require;

// Sets each directory's CRC to what its bytes give, where the input asks for it.
void MendCrc(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length) {
    if (at + length <= bytes.size())
        bytes[at] = MadCrc(std::span(bytes).subspan(at + 1, length - 1));
}

Dump CardOf(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t control = size > 0 ? data[0] : 0;
    constexpr CardKind kKinds[] = {CardKind::Mini, CardKind::OneK, CardKind::FourK,
                                   CardKind::FourK};
    const CardKind card = kKinds[control & 3];
    std::vector<std::uint8_t> bytes(ByteCount(card), 0);
    for (std::size_t i = 1; i < size && i - 1 < bytes.size(); ++i)
        bytes[i - 1] = data[i];
    if (control & 0x04) // sector 0 given to a directory: DA set, access bits readable
        bytes[TrailerBlock(0) * kBlockSize + 9] |= 0x80;
    if (control & 0x08)
        MendCrc(bytes, 16, 32);
    if (control & 0x10)
        MendCrc(bytes, 64 * kBlockSize, 48);
    Dump dump(DumpFormat::Nfc, card);
    dump.SetBytes(0, bytes);
    // Bytes past the card's content in the input name bytes to forget.
    for (std::size_t i = 1 + bytes.size(); i + 1 < size; i += 2) {
        const std::size_t offset = (data[i] << 8 | data[i + 1]) % bytes.size();
        dump.ForgetBytes(offset, 1);
    }
    return dump;
}

void CheckMad(const Dump& dump, CardKind card, const std::optional<Mad>& mad) {
    if (!mad)
        return;
    for (const MadDirectory& directory : mad->directories) {
        Require(directory.sector == 0 || directory.sector == kMad2Sector, "a directory sector");
        Require(directory.sector < SectorCount(card), "no directory past the card");
        for (const MadEntry& entry : directory.entries)
            Require(entry.sector > 0 && entry.sector < SectorCount(card) &&
                        entry.sector != kMad2Sector,
                    "entries for the card's own sectors");
        if (directory.state == DirectoryState::CrcMismatch)
            Require(directory.crc && directory.expectedCrc &&
                        *directory.crc != *directory.expectedCrc,
                    "a CRC fault only of known bytes");
    }
    const bool mad1Known = dump.Known(1) && dump.Known(2);
    for (const Finding& finding : mad->findings) {
        if (finding.code == FindingCode::MadCrc && finding.sector == 0)
            Require(mad1Known, "an unknown byte is never a CRC fault");
    }
}

void CheckNdef(const std::optional<NdefContents>& ndef, CardKind card) {
    if (!ndef)
        return;
    std::size_t capacity = 0;
    for (int sector : ndef->sectors) {
        Require(sector > 0 && sector < SectorCount(card) && sector != kMad2Sector,
                "NDEF only in the card's data sectors");
        capacity += static_cast<std::size_t>(BlocksInSector(sector) - 1) * kBlockSize;
    }
    for (const NdefMessage& message : ndef->messages) {
        Require(SectorOfBlock(message.block) != 0, "no NDEF message in the directory's sector");
        std::size_t held = 0;
        for (const NdefRecord& record : message.records) {
            Require(record.payload.size() <= record.payloadLength, "a payload as long as said");
            Require(!record.complete || record.payload.size() == record.payloadLength,
                    "a complete record holds its whole payload");
            held += record.payload.size() + record.type.size() + record.id.size();
        }
        Require(held <= capacity, "records within the NDEF sectors");
    }
}

void CheckValues(const Dump& dump, const CardReport& report) {
    for (const ValueBlockEntry& entry : report.valueBlocks) {
        Require(entry.block != 0, "block 0 is never a value block");
        if (entry.value) {
            Require(entry.known, "a value only of known bytes");
            const auto block = dump.Block(entry.block);
            const auto encoded = EncodeValueBlock(*entry.value);
            Require(std::equal(block.begin(), block.end(), encoded.begin()),
                    "a valid value block encodes back to its bytes");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Dump dump = CardOf(data, size);
    const CardReport report = ReportDump(dump);
    CheckMad(dump, report.card, report.mad);
    CheckNdef(report.ndef, report.card);
    CheckValues(dump, report);
    // Comparing takes two more reports: one input in eight.
    if (size > 0 && (data[0] & 0xE0) == 0x20)
        Require(DiffDumps(dump, dump).Same(), "a dump differs in nothing from itself");
    std::ostringstream text;
    PrintContents(text, report);
    // One valid JSON object, whatever the card held.
    Require(Json::parse("{" + ContentsJsonFields(report) + "}").is_object(),
            "the JSON of what the card holds is one object");
    return 0;
}
