// SPDX-License-Identifier: GPL-3.0-or-later
// Tag files: "Key: value" lines under a "Filetype" header, every block as "Block N:" with
// sixteen bytes, "??" for a byte the tag could not read.
#include <algorithm>
#include <set>

#include "cards/reader_parts.h"

namespace vessaro::cards::detail {
namespace {

// Reads a tag file line by line into an NfcReader, which remembers what earlier lines established.
// Take splits each content line at its colon and passes it to TakeBlock or TakeHeader; the first
// error ends the reading. The order matters in part: the file type line comes first, and both the
// device type and the card type must precede the blocks, because the card type creates the Dump
// they are written to. UID, ATQA and SAK are only held until Finish, which adds them to the Dump
// and hands it over.
constexpr std::string_view kFiletype = "Flipper NFC device";

struct Field {
    std::string_view key, value;
};

// Splits at the first colon, so a value may contain more of them. Both parts are views into the
// text passed in.
std::optional<Field> SplitField(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return Field{Trim(text.substr(0, colon)), Trim(text.substr(colon + 1))};
}

std::optional<int> Decimal(std::string_view text, int below) {
    // Six digits fit an int, so std::stoi cannot overflow. The limit `below` is itself excluded.
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = std::stoi(std::string(text));
    return value < below ? std::optional(value) : std::nullopt;
}

std::optional<CardKind> CardOfType(std::string_view type) {
    if (type == "MINI")
        return CardKind::Mini;
    if (type == "1K")
        return CardKind::OneK;
    if (type == "2K" || type == "Plus 2K")
        return CardKind::TwoK;
    if (type == "4K")
        return CardKind::FourK;
    return std::nullopt;
}

// Bytes as "1A 2B ??": each two hex digits, or "??" when `unknownAllowed`.
std::optional<std::vector<int>> SpacedBytes(std::string_view text, bool unknownAllowed) {
    std::vector<int> bytes;
    // Each step covers two digits and a separator: "1A 2B" is read at offsets 0 and 3, and the
    // second byte ends exactly at size 5. A doubled space shifts the digits, so " 2" is then read
    // as a byte and refused. Empty text gives an empty list, which the callers refuse by its
    // length.
    for (std::size_t at = 0; at < text.size(); at += 3) {
        const std::string_view byte = text.substr(at, 2);
        // A lone last digit stops here, which also keeps text[at + 2] below within the text.
        if (byte.size() != 2)
            return std::nullopt;
        const bool separated = at + 2 == text.size() || text[at + 2] == ' ';
        if (!separated)
            return std::nullopt;
        // -1 marks an unknown byte, a value no pair of hex digits can give.
        if (byte == "??" && unknownAllowed)
            bytes.push_back(-1);
        else if (IsHex(byte))
            bytes.push_back(HexDigitValue(byte[0]) * 16 + HexDigitValue(byte[1]));
        else
            return std::nullopt;
    }
    return bytes;
}

class NfcReader {
public:
    std::optional<ReadError> Take(const Line& line);
    ReadResult Finish(std::size_t lastLine);

private:
    std::optional<ReadError> TakeHeader(const Line& line, const Field& field);
    std::optional<ReadError> TakeBlock(const Line& line, std::string_view number,
                                       std::string_view bytes);

    bool filetypeSeen_ = false;
    bool deviceSeen_ = false;
    std::vector<std::uint8_t> uid_;
    // Stands when the file has no Version line, so ATQA is then taken in the later byte order.
    int version_ = 4;
    std::optional<std::vector<int>> atqa_, sak_; // as written, when well formed
    std::optional<Dump> dump_;
    std::set<int> blocksSeen_;
};

std::optional<ReadError> NfcReader::Take(const Line& line) {
    const std::optional<Field> field = SplitField(line.text);
    if (!field)
        return LineError(line.number, ReadText::NfcNotAField, {.found = Quoted(line.text)});
    if (!filetypeSeen_ && (field->key != "Filetype" || field->value != kFiletype))
        return LineError(line.number, ReadText::NfcNoFiletypeFirst, {.found = Quoted(line.text)});
    filetypeSeen_ = true;
    if (field->key.starts_with("Block "))
        return TakeBlock(line, field->key.substr(6), field->value);
    return TakeHeader(line, *field);
}

std::optional<ReadError> NfcReader::TakeHeader(const Line& line, const Field& field) {
    if (field.key == "Version") {
        const std::optional<int> version = Decimal(field.value, 1000000);
        if (!version || *version < 2)
            return LineError(line.number, ReadText::NfcVersion, {.found = Quoted(field.value)});
        version_ = *version;
    } else if (field.key == "Device type") {
        if (field.value != "Mifare Classic")
            return LineError(line.number, ReadText::NfcNotClassic, {.found = Quoted(field.value)});
        deviceSeen_ = true;
    } else if (field.key == "UID") {
        const auto bytes = SpacedBytes(field.value, false);
        if (!bytes || (bytes->size() != 4 && bytes->size() != 7 && bytes->size() != 10))
            return LineError(line.number, ReadText::NfcBadUid, {.found = Quoted(field.value)});
        uid_.assign(bytes->begin(), bytes->end());
    } else if (field.key == "ATQA" || field.key == "SAK") {
        const auto bytes = SpacedBytes(field.value, false);
        if (bytes && bytes->size() == (field.key == "ATQA" ? 2u : 1u))
            (field.key == "ATQA" ? atqa_ : sak_) = *bytes;
    } else if (field.key == "Mifare Classic type") {
        const std::optional<CardKind> card = CardOfType(field.value);
        if (!card)
            return LineError(line.number, ReadText::NfcBadCardType, {.found = Quoted(field.value)});
        if (dump_)
            return LineError(line.number, ReadText::NfcCardTypeRepeated);
        dump_.emplace(DumpFormat::Nfc, *card);
    }
    return std::nullopt;
}

std::optional<ReadError> NfcReader::TakeBlock(const Line& line, std::string_view number,
                                              std::string_view bytes) {
    if (!deviceSeen_ || !dump_)
        return LineError(line.number, ReadText::NfcBlockBeforeHeader);
    const std::optional<int> block = Decimal(number, BlockCount(dump_->Card()));
    if (!block)
        return LineError(line.number, ReadText::NfcBadBlockNumber,
                         {.found = Quoted(number), .expected = BlockCount(dump_->Card()) - 1});
    if (!blocksSeen_.insert(*block).second)
        return LineError(line.number, ReadText::NfcBlockRepeated, {.block = *block});
    const auto values = SpacedBytes(bytes, true);
    if (!values || values->size() != kBlockSize)
        return LineError(line.number, ReadText::NfcBadBlockBytes, {.found = Quoted(bytes)});
    const std::size_t base = static_cast<std::size_t>(*block) * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        if ((*values)[i] >= 0)
            dump_->SetByte(base + i, static_cast<std::uint8_t>((*values)[i]));
    }
    return std::nullopt;
}

ReadResult NfcReader::Finish(std::size_t lastLine) {
    if (!filetypeSeen_)
        return LineError(lastLine, ReadText::NfcEmpty);
    if (!deviceSeen_)
        return LineError(lastLine, ReadText::NfcNoDeviceType);
    if (!dump_)
        return LineError(lastLine, ReadText::NfcNoCardType);
    if (!uid_.empty())
        dump_->SetStatedUid(uid_);
    // Version 2 wrote ATQA in block 0's order, later versions most significant byte first.
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    if (atqa_)
        dump_->SetStatedAtqa(version_ < 3 ? std::array{byte((*atqa_)[0]), byte((*atqa_)[1])}
                                          : std::array{byte((*atqa_)[1]), byte((*atqa_)[0])});
    if (sak_)
        dump_->SetStatedSak(byte((*sak_)[0]));
    return std::move(*dump_);
}

} // namespace

ReadResult ReadNfc(std::string_view content) {
    NfcReader reader;
    for (const Line& line : ContentLines(content)) {
        if (auto error = reader.Take(line))
            return *error;
    }
    return reader.Finish(LastLine(content));
}

} // namespace vessaro::cards::detail
