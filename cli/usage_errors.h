// SPDX-License-Identifier: GPL-3.0-or-later
// What is wrong with a command line, said in Chinese. CLI11 says it in English and knows
// neither the nearest command to a typo nor that a file name starting with '-' needs `--`.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vessaro::cli {

// The message for a command line that CLI11 refused with `error`; `args` are the arguments
// without the program's name.
std::string UsageErrorMessage(const CLI::App& app, const CLI::Error& error,
                              const std::vector<std::string>& args);

// The candidate closest to `word` by edit distance, when it is close enough to be a typo.
std::optional<std::string> NearestName(const std::string& word,
                                       const std::vector<std::string>& candidates);

} // namespace vessaro::cli
