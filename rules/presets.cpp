// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/presets.h"

#include <array>
#include <cstdio>

#include "rules/access_text.h"

namespace vessaro {
namespace {

constexpr AccessBits k000{0, 0, 0}, k001{0, 0, 1}, k011{0, 1, 1}, k100{1, 0, 0}, k110{1, 1, 0};

constexpr std::array<Preset, 5> kPresets = {{
    {"transport",
     "出厂默认：数据块 A/B密码均可读写，A密码管理密码块",
     {k000, k000, k000, k001},
     0x69},
    {"keyb-managed",
     "B密码管理：数据块 A/B密码均可读写，只有 B密码能改密码和控制字节",
     {k000, k000, k000, k011},
     0x69},
    {"read-ab-write-b",
     "A/B密码读，B密码写；只有 B密码能改密码和控制字节",
     {k100, k100, k100, k011},
     0x69},
    {"value-blocks",
     "值块：A/B密码读和减值，B密码写和加值；只有 B密码能改密码和控制字节",
     {k110, k110, k110, k011},
     0x69},
    {"mad-sector0",
     "MAD 扇区 0：A/B密码读，B密码写；GPB C1 表示有 MAD、多应用、版本 1",
     {k100, k100, k100, k011},
     0xC1},
}};

} // namespace

std::span<const Preset> Presets() {
    return kPresets;
}

const Preset* FindPreset(std::string_view name) {
    for (const Preset& preset : kPresets) {
        if (preset.name == name)
            return &preset;
    }
    return nullptr;
}

std::string GenerateAccessText(const SectorBits& bits, std::uint8_t gpb) {
    char byte9[3];
    std::snprintf(byte9, sizeof byte9, "%02X", gpb);
    return GenerateAccessText(bits).substr(0, 6) + byte9;
}

std::string PresetAccessText(const Preset& preset) {
    return GenerateAccessText(preset.bits, preset.gpb);
}

} // namespace vessaro
