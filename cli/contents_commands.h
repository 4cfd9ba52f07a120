// SPDX-License-Identifier: GPL-3.0-or-later
// uid (a card's numbers, of a UID given or of the card on the reader) and diff (two dumps
// compared by meaning), as entries of the command table.
#pragma once

#include "cli/command_table.h"

namespace vessaro::cli {

void AddUid(CLI::App& app, CommandRuns& runs);
void AddDiff(CLI::App& app, CommandRuns& runs);

} // namespace vessaro::cli
