// SPDX-License-Identifier: GPL-3.0-or-later
// A writing's outcome said: its blocks as a table and as JSON, the exit code of a writing that
// failed, and block 0 written last through a gen1a card's backdoor.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cards/dump.h"
#include "cards/report_json.h"
#include "cli/commands.h"
#include "reader/card_session.h"
#include "reader/write_card.h"

namespace vessaro::cli {

// "1、4、5", for messages.
std::string NumberList(const std::vector<int>& numbers);

// Why a bad block 0 is refused, said after the fault.
inline constexpr const char* kBlockZeroLost =
    "：写入 UID 可改写卡后，读卡器再也选不中它（gen2 卡无法挽回）";
reader::Block BlockZeroOf(const cards::Dump& dump);
// Block 0 written last, through a gen1a card's backdoor, in place of the outcome the ordinary
// writing left for it.
void WriteBlockZeroThroughBackdoor(reader::CardSession& session, const reader::Block& block0,
                                   reader::WriteOutcome& outcome);

cards::Json OutcomeJson(const reader::WriteOutcome& outcome);
void PrintOutcome(std::ostream& out, const reader::WriteOutcome& outcome);
// The exit code of a writing that ran: a stop by its cause, a block that does not read back as
// written as a failed transfer.
std::optional<int> FailedWrite(std::string_view command, const reader::WriteOutcome& outcome,
                               Streams io);

} // namespace vessaro::cli
