// SPDX-License-Identifier: GPL-3.0-or-later
// What the card holds, beyond its trailers: the application directory, the NDEF records, the
// value blocks and the card's numbers, for people and as JSON.
#pragma once

#include <ostream>
#include <string>

#include "cards/report_json.h"
#include "cards/sector_report.h"

namespace vessaro::cards {

// "mad", "ndef_sectors", "ndef", "value_blocks" and "card_numbers" as JSON text, without braces.
std::string ContentsJsonFields(const CardReport& report);
Json MadJson(const Mad& mad);
Json NdefRecordJson(const NdefRecord& record);

// The sections after the sectors: 应用目录, NDEF, 值块, 卡号; nothing for what the card lacks.
void PrintContents(std::ostream& out, const CardReport& report);
// One record as people read it: "URI https://example.com", "文本（zh，UTF-8）：…".
std::string NdefRecordText(const NdefRecord& record);
// "E103（NFC Forum NDEF）", 未知 for an unknown AID.
std::string AidDescription(const std::optional<std::uint16_t>& aid);
// The card numbers as a table: each form in card order and reversed.
std::string CardNumbersTable(const std::vector<CardNumber>& numbers, std::string_view indent);

} // namespace vessaro::cards
