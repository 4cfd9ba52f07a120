// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/ndef.h"

#include <algorithm>

#include "cards/dump.h"
#include "cards/mad.h"
#include "cards/sector_report.h"

namespace vessaro::cards {
namespace {

constexpr std::string_view kUriPrefixes[] = {"",
                                             "http://www.",
                                             "https://www.",
                                             "http://",
                                             "https://",
                                             "tel:",
                                             "mailto:",
                                             "ftp://anonymous:anonymous@",
                                             "ftp://ftp.",
                                             "ftps://",
                                             "sftp://",
                                             "smb://",
                                             "nfs://",
                                             "ftp://",
                                             "dav://",
                                             "news:",
                                             "telnet://",
                                             "imap:",
                                             "rtsp://",
                                             "urn:",
                                             "pop:",
                                             "sip:",
                                             "sips:",
                                             "tftp:",
                                             "btspp://",
                                             "btl2cap://",
                                             "btgoep://",
                                             "tcpobex://",
                                             "irdaobex://",
                                             "file://",
                                             "urn:epc:id:",
                                             "urn:epc:tag:",
                                             "urn:epc:pat:",
                                             "urn:epc:raw:",
                                             "urn:epc:",
                                             "urn:nfc:"};

constexpr std::uint8_t kNullTlv = 0x00, kNdefTlv = 0x03, kProprietaryTlv = 0xFD,
                       kTerminatorTlv = 0xFE;

// The NDEF sectors' data blocks as one stream: each byte, whether it is known, and its block.
struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> known;
    std::vector<int> blocks; // one a data block, kBlockSize bytes each
    std::size_t size() const { return bytes.size(); }
    int BlockAt(std::size_t at) const { return blocks[at / kBlockSize]; }
    std::string Where(std::size_t at) const {
        return "块 " + std::to_string(BlockAt(at)) + " 字节 " + std::to_string(at % kBlockSize);
    }
};

Stream StreamOf(const Dump& dump, const std::vector<int>& sectors) {
    Stream stream;
    for (int sector : sectors) {
        for (int block = FirstBlock(sector); block < TrailerBlock(sector); ++block) {
            const auto data = dump.Block(block);
            const auto known = dump.KnownFlags(block);
            stream.bytes.insert(stream.bytes.end(), data.begin(), data.end());
            stream.known.insert(stream.known.end(), known.begin(), known.end());
            stream.blocks.push_back(block);
        }
    }
    return stream;
}

void AddFinding(NdefContents& contents, int sector, std::string message) {
    contents.findings.push_back({Level::Warning, FindingCode::NdefTlv, sector, std::move(message)});
}

// Text bytes to UTF-8: UTF-8 as it is, UTF-16 by its byte-order mark (big-endian without one).
std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes) {
    bool little = false;
    std::size_t at = 0;
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        little = bytes[0] == 0xFF;
        at = 2;
    }
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(little ? bytes[i] | bytes[i + 1] << 8
                                            : bytes[i] << 8 | bytes[i + 1]);
    };
    std::string text;
    const auto put = [&](char32_t c) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (; at + 1 < bytes.size(); at += 2) {
        const char16_t first = unit(at);
        if (first >= 0xD800 && first < 0xDC00 && at + 3 < bytes.size()) {
            const char16_t second = unit(at + 2);
            if (second >= 0xDC00 && second < 0xE000) {
                put(0x10000 + ((char32_t(first) - 0xD800) << 10) + (second - 0xDC00));
                at += 2;
                continue;
            }
        }
        put(first >= 0xD800 && first < 0xE000 ? char32_t(0xFFFD) : char32_t(first));
    }
    return text;
}

std::string Text(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void DecodePayload(NdefRecord& record) {
    if (record.tnf != Tnf::WellKnown || !record.complete || record.payload.empty())
        return;
    const std::span<const std::uint8_t> payload(record.payload);
    if (record.type == "U") {
        record.uri = std::string(UriPrefix(payload[0])) + Text(payload.subspan(1));
    } else if (record.type == "T") {
        const std::uint8_t status = payload[0];
        const std::size_t languageLength = status & 0x3F;
        if (1 + languageLength > payload.size())
            return;
        const bool utf16 = (status & 0x80) != 0;
        record.encoding = utf16 ? "UTF-16" : "UTF-8";
        record.language = Text(payload.subspan(1, languageLength));
        const auto text = payload.subspan(1 + languageLength);
        record.text = utf16 ? Utf16ToUtf8(text) : Text(text);
    }
}

// Reads a big-endian number of `count` bytes at `at`; false where the record ends first.
bool ReadNumber(std::span<const std::uint8_t> bytes, std::size_t& at, std::size_t count,
                std::uint32_t& number) {
    if (bytes.size() - at < count)
        return false;
    number = 0;
    for (std::size_t i = 0; i < count; ++i)
        number = number << 8 | bytes[at++];
    return true;
}

// The records of a message's bytes (those known): as many as are there, the last perhaps cut.
std::vector<NdefRecord> Records(std::span<const std::uint8_t> bytes, bool& complete) {
    std::vector<NdefRecord> records;
    std::size_t at = 0;
    complete = bytes.empty();
    while (at < bytes.size()) {
        NdefRecord record;
        const std::uint8_t header = bytes[at++];
        record.messageBegin = header & 0x80;
        record.messageEnd = header & 0x40;
        record.chunked = header & 0x20;
        record.shortRecord = header & 0x10;
        record.hasId = header & 0x08;
        record.tnf = static_cast<Tnf>(header & 0x07);
        std::uint32_t typeLength = 0, idLength = 0;
        const bool headed =
            ReadNumber(bytes, at, 1, typeLength) &&
            ReadNumber(bytes, at, record.shortRecord ? 1 : 4, record.payloadLength) &&
            (!record.hasId || ReadNumber(bytes, at, 1, idLength));
        const auto take = [&](std::uint32_t length, auto& into) {
            const std::size_t available = std::min<std::size_t>(length, bytes.size() - at);
            into.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + available));
            at += available;
            return available == length;
        };
        record.complete = headed && take(typeLength, record.type) && take(idLength, record.id) &&
                          take(record.payloadLength, record.payload);
        DecodePayload(record);
        records.push_back(std::move(record));
        if (!records.back().complete)
            return records;
        if (records.back().messageEnd) {
            complete = at == bytes.size();
            return records;
        }
    }
    return records;
}

} // namespace

std::string_view TnfName(Tnf tnf) {
    constexpr std::string_view kNames[] = {"empty",    "well-known", "media",     "absolute-uri",
                                           "external", "unknown",    "unchanged", "reserved"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(Tnf::Reserved) + 1);
    return kNames[static_cast<int>(tnf)];
}

std::string_view UriPrefix(std::uint8_t code) {
    return code < std::size(kUriPrefixes) ? kUriPrefixes[code] : std::string_view();
}

std::optional<NdefContents> DecodeNdef(const Dump& dump, const Mad& mad, CardKind card) {
    NdefContents contents;
    for (int sector : mad.SectorsWith(kNdefAid)) {
        if (sector > 0 && sector != kMad2Sector && sector < SectorCount(card))
            contents.sectors.push_back(sector);
    }
    if (contents.sectors.empty())
        return std::nullopt;
    const Stream stream = StreamOf(dump, contents.sectors);
    const auto sectorAt = [&](std::size_t at) { return SectorOfBlock(stream.BlockAt(at)); };
    const auto unknownAt = [&](std::size_t at) {
        AddFinding(contents, sectorAt(at),
                   "NDEF 数据在" + stream.Where(at) + "处未知（" +
                       std::string(UnknownCause(dump.Origin())) + "），只显示此前的部分。");
    };
    std::size_t at = 0;
    while (at < stream.size()) {
        if (!stream.known[at]) {
            unknownAt(at);
            return contents;
        }
        const std::uint8_t tag = stream.bytes[at];
        if (tag == kNullTlv) {
            ++at;
            continue;
        }
        if (tag == kTerminatorTlv) {
            contents.terminated = true;
            return contents;
        }
        if (tag != kNdefTlv && tag != kProprietaryTlv) {
            AddFinding(contents, sectorAt(at),
                       "NDEF 区在" + stream.Where(at) + "处为未知的 TLV 类型 " +
                           HexText(std::span(&stream.bytes[at], 1)) + "，其后无法读取。");
            return contents;
        }
        const std::size_t start = at++;
        // One length byte, or FF and two more.
        std::uint32_t length = 0;
        const std::size_t lengthBytes =
            at < stream.size() && stream.known[at] && stream.bytes[at] == 0xFF ? 3 : 1;
        for (std::size_t i = 0; i < lengthBytes; ++i, ++at) {
            if (at >= stream.size()) {
                AddFinding(contents, sectorAt(start),
                           "NDEF 区在" + stream.Where(start) + "处的 TLV 长度超出了 NDEF 扇区。");
                return contents;
            }
            if (!stream.known[at]) {
                unknownAt(at);
                return contents;
            }
            if (lengthBytes == 1 || i > 0)
                length = length << 8 | stream.bytes[at];
        }
        const std::size_t end = at + length;
        const bool fits = end <= stream.size();
        if (!fits)
            AddFinding(contents, sectorAt(start),
                       "NDEF 区在" + stream.Where(start) + "处的 TLV 长度 " +
                           std::to_string(length) + " 超出了 NDEF 扇区（其后只有 " +
                           std::to_string(stream.size() - at) + " 字节），只显示已有的部分。");
        const std::size_t available = std::min(end, stream.size());
        const auto firstUnknown = std::find(
            stream.known.begin() + static_cast<std::ptrdiff_t>(at),
            stream.known.begin() + static_cast<std::ptrdiff_t>(available), std::uint8_t{0});
        const auto knownEnd = static_cast<std::size_t>(firstUnknown - stream.known.begin());
        if (tag == kProprietaryTlv) {
            ++contents.proprietary;
        } else {
            NdefMessage message;
            message.block = stream.BlockAt(start);
            message.length = length;
            bool recordsComplete = false;
            message.records =
                Records(std::span(stream.bytes).subspan(at, knownEnd - at), recordsComplete);
            message.complete = fits && knownEnd == available && recordsComplete;
            if (fits && knownEnd == available && !recordsComplete)
                AddFinding(contents, sectorAt(start),
                           "NDEF 消息（" + stream.Where(start) +
                               "）的记录与 TLV 长度不符，只显示能读出的记录。");
            contents.messages.push_back(std::move(message));
        }
        if (knownEnd < available) {
            unknownAt(knownEnd);
            return contents;
        }
        if (!fits)
            return contents;
        at = end;
    }
    return contents;
}

namespace {

std::vector<std::uint8_t> RecordBytes(const NdefRecordInput& input, bool first, bool last) {
    std::vector<std::uint8_t> payload;
    std::string_view type;
    if (input.kind == NdefRecordInput::Kind::Uri) {
        type = "U";
        std::uint8_t code = 0;
        for (std::uint8_t c = 1; c < std::size(kUriPrefixes); ++c) {
            if (input.value.starts_with(kUriPrefixes[c]) &&
                kUriPrefixes[c].size() > kUriPrefixes[code].size())
                code = c;
        }
        payload.push_back(code);
        payload.insert(payload.end(),
                       input.value.begin() + static_cast<std::ptrdiff_t>(kUriPrefixes[code].size()),
                       input.value.end());
    } else {
        type = "T";
        const std::size_t languageLength = std::min<std::size_t>(input.language.size(), 0x3F);
        payload.push_back(static_cast<std::uint8_t>(languageLength)); // UTF-8
        payload.insert(payload.end(), input.language.begin(),
                       input.language.begin() + static_cast<std::ptrdiff_t>(languageLength));
        payload.insert(payload.end(), input.value.begin(), input.value.end());
    }
    const bool shortRecord = payload.size() < 256;
    std::vector<std::uint8_t> bytes;
    bytes.push_back(static_cast<std::uint8_t>((first ? 0x80 : 0) | (last ? 0x40 : 0) |
                                              (shortRecord ? 0x10 : 0) | 0x01));
    bytes.push_back(static_cast<std::uint8_t>(type.size()));
    const auto length = static_cast<std::uint32_t>(payload.size());
    if (shortRecord) {
        bytes.push_back(static_cast<std::uint8_t>(length));
    } else {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    bytes.insert(bytes.end(), type.begin(), type.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

} // namespace

std::vector<std::uint8_t> EncodeNdefTlv(const std::vector<NdefRecordInput>& records) {
    std::vector<std::uint8_t> message;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto bytes = RecordBytes(records[i], i == 0, i + 1 == records.size());
        message.insert(message.end(), bytes.begin(), bytes.end());
    }
    // Sized once: growing a vector that began as an initializer list trips GCC 12's bounds
    // warnings at -O3.
    const bool longLength = message.size() >= 0xFF;
    const std::size_t header = longLength ? 4 : 2;
    std::vector<std::uint8_t> tlv(header + message.size() + 1);
    tlv[0] = kNdefTlv;
    if (longLength) {
        tlv[1] = 0xFF;
        tlv[2] = static_cast<std::uint8_t>(message.size() >> 8);
        tlv[3] = static_cast<std::uint8_t>(message.size());
    } else {
        tlv[1] = static_cast<std::uint8_t>(message.size());
    }
    std::copy(message.begin(), message.end(), tlv.begin() + static_cast<std::ptrdiff_t>(header));
    tlv.back() = kTerminatorTlv;
    return tlv;
}

std::optional<std::vector<std::pair<int, BlockBytes>>>
NdefBlocks(const std::vector<std::uint8_t>& tlv, const std::vector<int>& sectors) {
    std::vector<std::pair<int, BlockBytes>> blocks;
    for (int sector : sectors) {
        for (int block = FirstBlock(sector); block < TrailerBlock(sector); ++block)
            blocks.push_back({block, BlockBytes{}});
    }
    if (tlv.size() > blocks.size() * kBlockSize)
        return std::nullopt;
    for (std::size_t i = 0; i < tlv.size(); ++i)
        blocks[i / kBlockSize].second[i % kBlockSize] = tlv[i];
    return blocks;
}

Trailer NdefTrailer(const Key& keyB) {
    return Trailer(kNdefKeyA, AccessBytes{0x7F, 0x07, 0x88, 0x40}, keyB);
}

} // namespace vessaro::cards
