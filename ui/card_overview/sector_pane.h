// SPDX-License-Identifier: GPL-3.0-or-later
// The selected sector as its bytes: every block in hex (?? for a byte the file does not know)
// with its characters, the trailer split into key A, the access bytes and key B, and the value
// of every block laid out as a value block; in a sector of the NDEF message, its records.
#pragma once

#include <QString>

#include "cards/dump.h"
#include "cards/sector_report.h"
#include <QStringList>
#include <optional>

namespace vessaro {

// `ndef`: the report's NDEF message, shown in the sectors it lies in.
QString SectorPaneText(const cards::Dump& dump, const cards::SectorReport& sector,
                       const std::optional<cards::NdefContents>& ndef);

// The NDEF message as the pane shows it: a line for where it lies, then each record (a URI, a
// text with its language, else its type and length) and what stopped the reading.
QStringList NdefLines(const cards::NdefContents& ndef);

} // namespace vessaro
