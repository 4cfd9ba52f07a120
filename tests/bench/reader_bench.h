// SPDX-License-Identifier: GPL-3.0-or-later
// Card reading on a private pcscd with a virtual reader: commands sent, and time against the
// same minimal command sequence sent by a bare SCardTransmit loop.
#pragma once

#include <string>
#include <vector>

namespace vessaro::bench {

struct ReaderRow {
    std::string what;
    double ours, limit;
    const char* unit;
    double target;    // 0: for reference only
    double ratio = 0; // where not ours / limit: the median of paired runs' ratios
};

// Empty, with the reason on standard error, where no private pcscd can be started.
std::vector<ReaderRow> MeasureReader(int runs);
// The same reading through libnfc on the PN532 emulator, against a bare libnfc loop of the same
// commands; empty, with the reason, where the emulator cannot start.
std::vector<ReaderRow> MeasureLibnfcReader(int runs);
// A transport 1K issued by a profile of all sixteen sectors, against a bare loop of the same
// commands; empty, with the reason, where no private pcscd can be started.
std::vector<ReaderRow> MeasureIssuing(int runs);
// Opening the log of 100,000 cards (200,000 lines) for a run, against `wc -l` of the same file.
std::vector<ReaderRow> MeasureLogOpening(int runs);

} // namespace vessaro::bench
