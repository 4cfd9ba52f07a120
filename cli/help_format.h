// SPDX-License-Identifier: GPL-3.0-or-later
// CLI11's help with its columns measured as a terminal shows them: a Chinese character takes two
// columns but three bytes, and CLI11 pads by bytes.
#pragma once

#include <CLI/CLI.hpp>

namespace vessaro::cli {

class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool isPositional) const override;
};

} // namespace vessaro::cli
