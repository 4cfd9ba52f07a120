// SPDX-License-Identifier: GPL-3.0-or-later
// The checks every command puts on its option values, with their messages in Chinese: CLI11
// prefixes the option's name and the command line reports it as a usage error (64).
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vessaro::cli {

// The dump formats as option values take them, for help texts.
inline constexpr std::string_view kFormatChoices = "bin|eml|json|mct|nfc";

// Three bits C1C2C3, "000" to "111".
CLI::Validator TripleValidator();
// Exactly `digits` hexadecimal digits, either case.
CLI::Validator HexValidator(std::size_t digits);
// The name of a preset; the message lists them.
CLI::Validator PresetValidator();
// bin, eml, json, mct or nfc.
CLI::Validator FormatValidator();
// A whole number from `low` to `high`, in decimal digits only.
CLI::Validator RangeValidator(int low, int high);

// Sector numbers and ranges, "0,3-5", each below 40. An empty list is refused like any other
// malformed one: a script whose variable is empty must not get the whole card.
CLI::Validator SectorListValidator();
// The sectors of such a list; nothing when it is empty, blank or malformed.
std::optional<std::set<int>> SectorsOfList(std::string_view list);

// The value of an option its validator let through, parsed by the parser the validator runs.
// Should the two ever disagree, that is a fault of the program's own, thrown as such (and
// said at the top, exit 70) rather than read through an empty optional.
template <typename T> T Validated(std::optional<T> parsed, std::string_view option) {
    if (!parsed)
        throw std::logic_error(std::string(option) + " passed its check but does not parse");
    return std::move(*parsed);
}

// A file name: not empty (a script's unset variable, most often).
CLI::Validator FileNameValidator();

// An output file beside a report on standard output: a file name, not "-".
CLI::Validator ReportBesideValidator();

// The message for an output file whose name tells no format.
std::string UnknownExtensionMessage(std::string_view file);

} // namespace vessaro::cli
