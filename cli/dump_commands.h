// SPDX-License-Identifier: GPL-3.0-or-later
// convert (a dump into another format) and edit (one sector's trailer in a dump). Each command
// runs once the command line is parsed and leaves its exit code in `result`.
#pragma once

#include <optional>

namespace CLI {
class App;
}

namespace vessaro::cli {

void AddConvert(CLI::App& app, std::optional<int>& result);
void AddEdit(CLI::App& app, std::optional<int>& result);

} // namespace vessaro::cli
