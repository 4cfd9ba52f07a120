// SPDX-License-Identifier: GPL-3.0-or-later
// convert (a dump into another format) and edit (one sector's trailer in a dump), as entries
// of the command table.
#pragma once

#include "cli/command_table.h"

namespace vessaro::cli {

void AddConvert(CLI::App& app, CommandRuns& runs);
void AddEdit(CLI::App& app, CommandRuns& runs);

} // namespace vessaro::cli
