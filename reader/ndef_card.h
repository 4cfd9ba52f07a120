// SPDX-License-Identifier: GPL-3.0-or-later
// NDEF on the card in the reader, for the command line and the windows alike: the records read
// through the application directory, and a message written into the card's free sectors
// formatted as NFC Forum sectors (the directory in sector 0 under the public MAD key A, the
// NDEF sectors under D3F7D3F7D3F7 and 7F078840), every sector written keeping the user's key B,
// so that the card can be reset later, then read back and decoded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cards/dump.h"
#include "cards/mad.h"
#include "cards/ndef.h"
#include "reader/card_session.h"
#include "reader/write_card.h"

namespace vessaro::reader {

struct NdefReading {
    std::vector<std::uint8_t> uid;
    cards::CardKind kind = cards::CardKind::OneK;
    std::optional<cards::Mad> mad;
    std::optional<cards::NdefContents> ndef; // nullopt where the directory lists no NDEF sector
};

// The card read with the keys (the MAD and NDEF keys tried as well) and its NDEF decoded.
NdefReading ReadNdef(CardSession& session, std::vector<Key> keys);

struct NdefWriteRequest {
    std::vector<cards::NdefRecordInput> records;
    Key keyB{};            // the user's, kept on every sector written
    std::vector<Key> keys; // that may open the card as it is, in order of trial
    // Sectors that are not free (data not all 00, or not the transport trailer) are written
    // over too; without it such a card is refused (Declined), nothing written.
    bool overwrite = false;
};

struct NdefWriteOutcome {
    std::vector<std::uint8_t> uid;
    std::vector<int> sectors; // the NDEF sectors, in order
    std::vector<int> notFree; // of the sectors written (the directory's included), those that
                              // held something
    WriteOutcome write;
    std::optional<NdefReading> readBack;
    bool verified = false; // read back, it decodes to the records asked for
    std::optional<ReaderError> error;
};

// What a card's sectors must be to be written without asking: data 00 (block 0 aside) and the
// transport trailer FFFFFFFFFFFF FF078069 FFFFFFFFFFFF.
bool FreeSector(const cards::Dump& dump, int sector);

NdefWriteOutcome WriteNdef(CardSession& session, const NdefWriteRequest& request);

} // namespace vessaro::reader
