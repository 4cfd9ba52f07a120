// SPDX-License-Identifier: GPL-3.0-or-later
#include <CLI/CLI.hpp>
#include <QTest>
#include <sstream>

#include "cli/command_table.h"

using namespace vessaro::cli;

namespace {

void AddsWithRun(CLI::App& app, CommandRuns& runs) {
    runs.Set(app.add_subcommand("ran"), [](Streams) { return 7; });
}
void AddsWithoutRun(CLI::App& app, CommandRuns&) {
    app.add_subcommand("forgotten");
}

bool Refused(const std::vector<CommandEntry>& table) {
    CLI::App app;
    CommandRuns runs;
    try {
        AddCommands(app, runs, table);
    } catch (const std::logic_error&) {
        return true;
    }
    return false;
}

} // namespace

class TestCommandTable : public QObject {
    Q_OBJECT

private slots:
    // Every command of the program is built from the table, and the one parsed is the one run.
    void theTableBuildsEveryCommand() {
        CLI::App app;
        CommandRuns runs;
        AddCommands(app, runs);
        QCOMPARE(app.get_subcommands({}).size(), CommandTable().size());
        for (const CommandEntry& entry : CommandTable())
            QVERIFY2(!entry.examples.empty(), entry.name.data());
        CLI::App own;
        CommandRuns ownRuns;
        AddCommands(own, ownRuns, {{"ran", AddsWithRun, ""}});
        own.parse(std::vector<std::string>{"ran"});
        std::ostringstream out, err;
        const CommandRun* run = ownRuns.Parsed(own);
        QVERIFY(run != nullptr);
        QCOMPARE((*run)({out, err}), 7);
    }

    // A subcommand nothing runs stops the program at its start: it never runs another command.
    void aCommandWithoutARunStopsTheStart() {
        QVERIFY(Refused({{"forgotten", AddsWithoutRun, ""}}));
        QVERIFY(Refused({{"named-otherwise", AddsWithRun, ""}}));
        QVERIFY(Refused({{"ran", AddsWithRun, ""}, {"forgotten", AddsWithoutRun, ""}}));
        QVERIFY(!Refused({{"ran", AddsWithRun, ""}}));
    }
};

QTEST_GUILESS_MAIN(TestCommandTable)
#include "test_command_table.moc"
