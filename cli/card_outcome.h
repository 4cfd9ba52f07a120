// SPDX-License-Identifier: GPL-3.0-or-later
// A writing's outcome said: its blocks as a table and as JSON, the exit code of a writing that
// failed.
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

reader::Block BlockZeroOf(const cards::Dump& dump);

cards::Json OutcomeJson(const reader::WriteOutcome& outcome);
void PrintOutcome(std::ostream& out, const reader::WriteOutcome& outcome);
// The exit code of a writing that ran: a stop by its cause, a block that does not read back as
// written as a failed transfer.
std::optional<int> FailedWrite(std::string_view command, const reader::WriteOutcome& outcome,
                               Streams io);

} // namespace vessaro::cli
