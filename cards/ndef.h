// SPDX-License-Identifier: GPL-3.0-or-later
// NDEF on M1 cards: the sectors the directory gives to the NFC Forum (AID E103), read in
// sector order, their data blocks one stream of TLVs (NULL, NDEF message, proprietary,
// terminator); an NDEF message a chain of records. The bytes come from dumps of any origin:
// every length is checked against what is there, and a byte the dump does not know ends the
// reading where it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_kind.h"
#include "cards/finding.h"
#include "cards/trailer.h"

namespace vessaro::cards {

class Dump;
struct Mad;

enum class Tnf : std::uint8_t {
    Empty = 0,
    WellKnown = 1,
    Media = 2,
    AbsoluteUri = 3,
    External = 4,
    Unknown = 5,
    Unchanged = 6,
    Reserved = 7,
};
std::string_view TnfName(Tnf tnf); // "empty", "well-known", "media", …

struct NdefRecord {
    bool messageBegin = false, messageEnd = false, chunked = false, shortRecord = false,
         hasId = false;
    Tnf tnf = Tnf::Empty;
    std::string type, id;              // as stored; shown through EscapedName
    std::uint32_t payloadLength = 0;   // as the header says
    std::vector<std::uint8_t> payload; // as much of it as the card holds
    bool complete = false;             // the whole record is there
    // What the payload says, for the records people write: a URI ("U"), a text ("T"), as the
    // card holds them (UTF-16 turned into UTF-8): shown through EscapedName, since the bytes
    // may be anything.
    std::optional<std::string> uri;
    std::optional<std::string> text, language, encoding; // encoding "UTF-8" or "UTF-16"
};

struct NdefMessage {
    int block = 0; // where its TLV starts
    std::uint32_t length = 0;
    std::vector<NdefRecord> records;
    bool complete = false;
};

struct NdefContents {
    std::vector<int> sectors; // the NDEF sectors, in the order they were read
    std::vector<NdefMessage> messages;
    int proprietary = 0;     // proprietary TLVs, skipped
    bool terminated = false; // a terminator TLV ends the data
    std::vector<Finding> findings;
};

// The NDEF data of the dump's NDEF sectors; nullopt where the directory lists none.
std::optional<NdefContents> DecodeNdef(const Dump& dump, const Mad& mad, CardKind card);

// The URI prefix the code abbreviates ("https://" for 04); empty for 00 and an unknown code.
std::string_view UriPrefix(std::uint8_t code);

// A record to write.
struct NdefRecordInput {
    enum class Kind { Uri, Text } kind = Kind::Uri;
    std::string value;           // the URI or the text, UTF-8
    std::string language = "en"; // for a text
};

// The message as an NDEF TLV with a terminator.
std::vector<std::uint8_t> EncodeNdefTlv(const std::vector<NdefRecordInput>& records);
// The TLV laid into the data blocks of `sectors` in order, the rest 00; nullopt where it does
// not fit. Each entry is a card block and its bytes.
std::optional<std::vector<std::pair<int, BlockBytes>>>
NdefBlocks(const std::vector<std::uint8_t>& tlv, const std::vector<int>& sectors);
// The NFC Forum's trailer of an NDEF sector: key A D3F7D3F7D3F7, access 7F078840 (data blocks
// read and written with either key; the trailer rewritten with key B only), the user's key B.
Trailer NdefTrailer(const Key& keyB);
inline constexpr Key kNdefKeyA = {0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7};

} // namespace vessaro::cards
