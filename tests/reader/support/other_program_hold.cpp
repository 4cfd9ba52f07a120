// SPDX-License-Identifier: GPL-3.0-or-later
#include "other_program_hold.h"

namespace vessaro::testing::pcsc {

// Takes the card by opening a PC/SC context and then connecting in exclusive mode, with result_
// keeping the outcome of the last step tried for Held() and Error().
OtherProgramsHold::OtherProgramsHold(const std::string& reader) {
    result_ = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_);
    DWORD protocol = 0;
    if (result_ == SCARD_S_SUCCESS)
        result_ = SCardConnect(context_, reader.c_str(), SCARD_SHARE_EXCLUSIVE,
                               SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_, &protocol);
}

void OtherProgramsHold::Release() {
    if (card_)
        SCardDisconnect(card_, SCARD_LEAVE_CARD);
    if (context_)
        SCardReleaseContext(context_);
    // Zeroed handles let the destructor call this again after an explicit Release().
    card_ = 0;
    context_ = 0;
}

} // namespace vessaro::testing::pcsc
