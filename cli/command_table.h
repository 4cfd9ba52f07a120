// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of vessaro-cli as one table (command_table.cpp): each entry names a command,
// adds its subcommand with its options, and leaves what runs it once the line is parsed.
// main() builds the line from the table and runs the one command parsed, from the table
// alone; a subcommand with no entry, or an entry that leaves nothing to run, stops the program
// at its start, so that no command ever falls through to another.
#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace CLI {
class App;
}

namespace vessaro::cli {

using CommandRun = std::function<int(Streams)>;

// What runs each subcommand.
class CommandRuns {
public:
    // Once the line is read, `check` (when given) may still refuse it (a CLI11 error, a
    // malformed command line); then `run` is what runs the command.
    void Set(CLI::App* command, CommandRun run, std::function<void()> check = {});
    // The run of the subcommand parsed; nullptr when none was (the line asked for help).
    const CommandRun* Parsed(const CLI::App& app) const;
    bool Has(const CLI::App* command) const { return runs_.contains(command); }

private:
    std::map<const CLI::App*, CommandRun> runs_;
};

struct CommandEntry {
    std::string_view name;
    // Adds the subcommand `name` to the line, with its options and its run.
    void (*add)(CLI::App& app, CommandRuns& runs);
    std::string_view examples; // lines to copy, at the end of the command's --help
};

const std::vector<CommandEntry>& CommandTable();

// Adds every command of the table to `app`. Throws std::logic_error when an entry adds no
// subcommand of its name or leaves no run, or a subcommand has no entry.
void AddCommands(CLI::App& app, CommandRuns& runs,
                 const std::vector<CommandEntry>& table = CommandTable());

} // namespace vessaro::cli
