// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/card_failures.h"

#include "cli/exit_codes.h"

namespace vessaro::cli {

using reader::Failure;

int ExitOf(Failure failure) {
    switch (failure) {
    case Failure::CardGone:
    case Failure::Transfer:
        return kExitIoError;
    case Failure::NoKey:
    case Failure::Forbidden:
        return kExitNoPermission;
    case Failure::Declined:
        return kExitDanger;
    case Failure::NoService:
    case Failure::NoReader:
    case Failure::NoCard:
    case Failure::InUse:
    case Failure::NotClassic:
    case Failure::Cancelled:
        break;
    }
    return kExitUnavailable;
}

} // namespace vessaro::cli
