// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on access texts and dump files that need no reader (decode, encode, trailer,
// presets, check), as entries of the command table.
#pragma once

#include "cli/command_table.h"

namespace vessaro::cli {

void AddDecode(CLI::App& app, CommandRuns& runs);
void AddEncode(CLI::App& app, CommandRuns& runs);
void AddTrailer(CLI::App& app, CommandRuns& runs);
void AddPresets(CLI::App& app, CommandRuns& runs);
void AddCheck(CLI::App& app, CommandRuns& runs);

} // namespace vessaro::cli
