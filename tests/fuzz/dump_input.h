// SPDX-License-Identifier: GPL-3.0-or-later
// How the harnesses that read dumps take an input: its first byte picks the reader, the rest
// is the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cards/dump.h"

namespace vessaro::fuzz {

// One in six first bytes leaves the format to detection; the others force one of the five.
inline std::optional<cards::DumpFormat> ChosenFormat(std::uint8_t first) {
    const int choice = first % 6;
    if (choice == 0)
        return std::nullopt;
    return static_cast<cards::DumpFormat>(choice - 1);
}

// All but the first byte, which the caller has made sure is there.
inline std::string_view FileContent(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data + 1), size - 1};
}

} // namespace vessaro::fuzz
