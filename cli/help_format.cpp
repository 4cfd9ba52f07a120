// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help_format.h"

#include "cards/report_text.h"

namespace vessaro::cli {

std::string HelpFormatter::make_option(const CLI::Option* option, bool isPositional) const {
    const std::string name =
        "  " + make_option_name(option, isPositional) + make_option_opts(option);
    const std::string description = make_option_desc(option);
    const std::size_t width = get_column_width();
    const std::size_t shown = cards::DisplayWidth(name);
    std::string text = name;
    if (description.empty())
        return text + "\n";
    text += shown >= width ? "\n" + std::string(width, ' ') : std::string(width - shown, ' ');
    for (const char c : description) {
        text += c;
        if (c == '\n')
            text += std::string(width, ' ');
    }
    return text + "\n";
}

} // namespace vessaro::cli
