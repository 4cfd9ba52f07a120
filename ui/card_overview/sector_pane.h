// SPDX-License-Identifier: GPL-3.0-or-later
// The selected sector as its bytes: every block in hex (?? for a byte the file does not know)
// with its characters, the trailer split into key A, the access bytes and key B, and the value
// of every block laid out as a value block; in an NDEF sector, the NDEF records.
#pragma once

#include <QString>

#include "cards/dump.h"
#include "cards/sector_report.h"

namespace vessaro {

QString SectorPaneText(const cards::Dump& dump, const cards::SectorReport& sector,
                       const cards::CardReport& card);

} // namespace vessaro
