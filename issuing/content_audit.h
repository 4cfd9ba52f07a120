// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a card's application directory and NDEF message say what the profile's do, in their
// users' terms (which sector has which application, which records), for the dry run of an issued
// card.
#pragma once

#include <string>
#include <vector>

#include "cards/dump.h"
#include "issuing/card_profile.h"

namespace vessaro::issuing {

// One line for each way the card's directory or message differs from the profile's; none where
// they agree or the profile has neither.
std::vector<std::string> AuditContents(const Profile& profile, const cards::Dump& card,
                                       cards::CardKind kind);

// "应用目录与 NDEF 消息" or either alone, as the profile writes them; empty for neither.
std::string ContentsName(const Profile& profile);

} // namespace vessaro::issuing
