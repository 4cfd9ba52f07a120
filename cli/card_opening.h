// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the card a command works on: the card options, the reader chosen and the card held,
// the card's line, and the key search shown on the terminal.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/reader_commands.h"
#include "reader/card_session.h"
#include "reader/keys.h"
#include "reader/readers.h"

namespace vessaro::cli {

// --reader, --wait, --keys (where `keys`), --profile (where `keys`) and --json.
void AddCardOptions(CLI::App* command, CardOptions& options, bool keys);

std::string ReaderOf(const std::string& name);

// The card a command works on, in the reader the options choose, held for the command; while
// another program holds it, standard error says what the command waits for.
struct OpenCard {
    std::unique_ptr<reader::Service> service;
    std::unique_ptr<reader::CardSession> session;
};
OpenCard Open(const CardOptions& options, std::string_view command, Streams io);

std::string CardLine(reader::CardSession& session, std::span<const std::uint8_t> uid);

class TerminalProgress;
// Each key a writing tries, said on the terminal.
std::function<void(const reader::KeyTarget&, int)> SearchShownBy(TerminalProgress& progress,
                                                                 cards::CardKind kind);

} // namespace vessaro::cli
