// SPDX-License-Identifier: GPL-3.0-or-later
// A dump a test means to be readable: a read error stops the test program with its message,
// as nothing the test checks after it could mean anything.
#pragma once

#include <QtGlobal>
#include <string_view>

#include "cards/dump_readers.h"

namespace vessaro::testing {

inline cards::Dump MustRead(const cards::ReadResult& result) {
    if (const auto* error = std::get_if<cards::ReadError>(&result))
        qFatal("read failed: %s", texts::Sentence("dump", error->text, error->params).c_str());
    return std::get<cards::Dump>(result);
}

inline cards::Dump MustRead(std::string_view content) {
    return MustRead(cards::ReadDump(content));
}

} // namespace vessaro::testing
