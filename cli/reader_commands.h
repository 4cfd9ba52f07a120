// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that talk to card readers: list them, read a card, write a trailer or a dump.
// Each Add* function adds one to the command table (cli/command_table.h).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"

namespace vessaro::cli {

struct CardOptions {
    std::optional<std::string> reader; // a part of the reader's name, or a libnfc connstring
    int wait = 0;                      // seconds to wait for a card
    std::vector<std::string> keyFiles;
    std::optional<std::string> profile; // its keys, derived for the card, are tried first
    bool json = false;
};

struct ReadersOptions {
    std::optional<std::string> reader; // a libnfc device to list as well
    bool json = false;
};

struct ReadCommandOptions {
    CardOptions card;
    std::vector<std::string> keyDumps;
    std::optional<std::string> output, to, fill;
    std::optional<std::string> saveKeys; // a key file of the keys found
};

struct WriteTrailerOptions {
    CardOptions card;
    int sector = 0;
    std::optional<std::string> trailer, access, preset, keyA, keyB;
    bool yes = false;
};

struct WriteCommandOptions {
    CardOptions card;
    std::string dump;
    std::optional<std::string> sectors;
    bool block0 = false;
    bool yes = false;
};

struct MagicOptions {
    CardOptions card;
    std::optional<std::string> restoreBlock0; // a dump whose block 0 is written back
    bool yes = false;                         // the UID it gives the card may change
};

struct IssueOptions {
    std::string profile;
    std::optional<std::string> reader, log;
    std::vector<std::string> keyFiles;
    int count = 0; // cards to issue; 0: until interrupted
    int wait = 0;  // a dry run's wait for its one card, in seconds
    bool again = false, yes = false, dryRun = false, json = false, bell = false;
};

struct FormatOptions {
    CardOptions card;
    std::optional<std::string> sectors;
    std::optional<std::string> log; // the issuing log the returned card is recorded in
    bool yes = false;
};

struct ValueOptions {
    CardOptions card;
    std::string action; // get, set, inc, dec, copy
    std::optional<std::string> value;
    int sector = 0, block = 0; // the block's number within the sector
    std::optional<int> to;
    std::optional<std::string> address, log;
    bool yes = false;
};

struct CloneOptions {
    CardOptions card; // its keys and wait; the readers are the two below
    std::optional<std::string> source, fromReader, toReader;
    bool uidOnly = false, yes = false;
};

struct NdefOptions {
    CardOptions card;
    std::string action; // read, write
    std::optional<std::string> uri, text, keyB, saveKeys;
    std::string language = "en";
    bool yes = false;
};

int ListReaders(const ReadersOptions& options, Streams io);
int ReadCardToDump(const ReadCommandOptions& options, Streams io);
int WriteTrailerToCard(const WriteTrailerOptions& options, Streams io);
int WriteDumpToCard(const WriteCommandOptions& options, Streams io);
int IdentifyMagicCard(const MagicOptions& options, Streams io);
int IssueCards(const IssueOptions& options, Streams io);
int FormatCardInReader(const FormatOptions& options, Streams io);
int ValueOnCard(const ValueOptions& options, Streams io);
int CloneCard(const CloneOptions& options, Streams io);
int NdefOnCard(const NdefOptions& options, Streams io);

void AddReaders(CLI::App& app, CommandRuns& runs);
void AddRead(CLI::App& app, CommandRuns& runs);
void AddWriteTrailer(CLI::App& app, CommandRuns& runs);
void AddWrite(CLI::App& app, CommandRuns& runs);
void AddMagic(CLI::App& app, CommandRuns& runs);
void AddIssue(CLI::App& app, CommandRuns& runs);
void AddFormat(CLI::App& app, CommandRuns& runs);
void AddValue(CLI::App& app, CommandRuns& runs);
void AddClone(CLI::App& app, CommandRuns& runs);
void AddLog(CLI::App& app, CommandRuns& runs);
void AddNdef(CLI::App& app, CommandRuns& runs);

} // namespace vessaro::cli
