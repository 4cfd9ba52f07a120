// SPDX-License-Identifier: GPL-3.0-or-later
// The exit codes scripts rely on; 64 and above follow sysexits.h.
#pragma once

#include "cards/dump_file.h"
#include "cards/sector_report.h"

namespace vessaro::cli {

enum ExitCode : int {
    kExitClean = 0,         // nothing above info
    kExitWarning = 1,       // a warning finding
    kExitDanger = 2,        // a danger finding, or a refused trailer
    kExitUsage = 64,        // a malformed command line
    kExitBadData = 65,      // a TEXT or a file that is not what it should be
    kExitNoInput = 66,      // a file that cannot be opened
    kExitUnavailable = 69,  // no PC/SC service, no reader, or no card in time
    kExitSoftware = 70,     // a fault of the program's own, caught at the top
    kExitCantCreate = 73,   // an output file that cannot be written
    kExitIoError = 74,      // standard output could not be written, or a card was lost mid-way
    kExitNoPermission = 77, // no key opens a sector to be written, or its access bits forbid it
};

inline int ExitFor(cards::Level level) {
    switch (level) {
    case cards::Level::Danger:
        return kExitDanger;
    case cards::Level::Warning:
        return kExitWarning;
    case cards::Level::Info:
        break;
    }
    return kExitClean;
}

// The exit code of a file that could not be read, for every command: 66 where it cannot be
// opened, 65 where it is not what it should be (empty, or too large).
inline int ExitOfFile(cards::FileFailure failure) {
    return failure == cards::FileFailure::CannotOpen ? kExitNoInput : kExitBadData;
}

} // namespace vessaro::cli
