// SPDX-License-Identifier: GPL-3.0-or-later
// Table keys read off a block's lists.
#pragma once

#include <array>
#include <span>
#include <string>

#include "rules/access_tables.h"
#include "ui/platform/control_array.h"
#include "ui/platform/controls.h"

namespace vessaro {

// The lists' selected indices from `first`, `count` of them, as a table key.
inline std::string ListKey(const forms::ControlArray<forms::ComboBox>& lists, int first,
                           int count) {
    std::array<int, kTrailerConditionCount> indices{};
    for (int i = 0; i < count; ++i)
        indices[static_cast<std::size_t>(i)] = lists[first + i]->ListIndex();
    return KeyFromListIndices(std::span(indices).first(static_cast<std::size_t>(count)));
}

inline int ConditionListCount(int block) {
    return block == kTrailerBlock ? kTrailerConditionCount : kDataConditionCount;
}

} // namespace vessaro
