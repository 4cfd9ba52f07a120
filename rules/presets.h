// SPDX-License-Identifier: GPL-3.0-or-later
// The access configurations card programmers use again and again, each defined by its bits and
// its free byte; the access text is derived from them, never stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rules/access_tables.h"

namespace vessaro {

struct Preset {
    std::string_view name;        // a short ASCII id, as typed on a command line
    std::string_view description; // Simplified Chinese, UTF-8
    SectorBits bits;
    std::uint8_t gpb; // trailer byte 9, free user data
};

std::span<const Preset> Presets();

// nullptr when no preset has that name.
const Preset* FindPreset(std::string_view name);

// The eight digits of bytes 6 to 9.
std::string PresetAccessText(const Preset& preset);

// The access text of the bits with byte 9 set to `gpb` in place of the usual 69.
std::string GenerateAccessText(const SectorBits& bits, std::uint8_t gpb);

} // namespace vessaro
