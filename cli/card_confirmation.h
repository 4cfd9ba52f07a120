// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation at the terminal: --yes, or "yes" typed by the person there; never a question
// where no terminal can answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/sector_report.h"
#include "cli/commands.h"

namespace vessaro::cli {

// A text that freezes the access bits: confirmed by --yes or by the person at the terminal.
bool Confirmed(bool yes, const std::string& what, Streams io);

// The write service's question about freezing a sector, asked with what the report says of it.
bool ConfirmedFreeze(std::string_view command, bool yes, int sector,
                     const std::vector<cards::Finding>& findings, Streams io);

} // namespace vessaro::cli
