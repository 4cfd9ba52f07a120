// SPDX-License-Identifier: GPL-3.0-or-later
// What a card command reads before the card: a dump file, key files and a profile, each failure
// mapped to one exit code, and the keys to try on the card in their one order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cards/dump.h"
#include "cli/reader_commands.h"
#include "issuing/card_profile.h"
#include "reader/keys.h"

namespace vessaro::cli {

// A dump file read and parsed; a failure stops the command with its code.
cards::Dump LoadDump(const std::string& file);

// The keys of the options' key files, and of the dumps as a dump's keys; a file that cannot be
// read or parsed stops the command.
reader::KeySources KeySourcesOf(const CardOptions& options,
                                const std::vector<std::string>& keyDumps = {});

// A profile loaded and checked whole; a bad one stops the command (65, 66, or 2 where an access
// text would block its sector).
issuing::Profile LoadProfileOrStop(const std::string& file);
// The profile of --profile, nullopt without the option.
std::optional<issuing::Profile> ProfileOption(const CardOptions& options);
// The sources' keys in their order, with the profile's for the card when there is a profile.
// The sources with the profile's keys for the card, when there is a profile.
reader::KeySources SourcesForCard(reader::KeySources sources,
                                  const std::optional<issuing::Profile>& profile,
                                  std::span<const std::uint8_t> uid);
std::vector<reader::Key> KeysForCard(reader::KeySources sources,
                                     const std::optional<issuing::Profile>& profile,
                                     std::span<const std::uint8_t> uid);

} // namespace vessaro::cli
