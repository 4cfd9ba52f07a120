// SPDX-License-Identifier: GPL-3.0-or-later
// What the reader-command tests share: running vessaro-cli, and holding a dump it wrote
// against the card it was read from.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "card_image.h"
#include "cards/dump_readers.h"

namespace vessaro::testing {

struct Run {
    int code;
    QString out, err;
};

inline Run Cli(const QStringList& args,
               const std::optional<QProcessEnvironment>& environment = std::nullopt) {
    QProcess process;
    if (environment)
        process.setProcessEnvironment(*environment);
    process.start(QStringLiteral(VESSARO_CLI), args);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        qFatal("vessaro-cli did not finish");
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline std::string Hex(const pcsc::Block& block) {
    return pcsc::ToHex(block.data(), block.size());
}

// How many of the card's blocks the dump file does not know; nullopt, with the reason in
// `problem`, when the file is no dump or a block it knows differs from the card's.
inline std::optional<int> UnknownBlocksOf(const std::string& dumpPath, const pcsc::CardImage& card,
                                          std::string& problem) {
    std::ifstream in(dumpPath);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const cards::ReadResult read = cards::ReadDump(text);
    if (!std::holds_alternative<cards::Dump>(read)) {
        problem = dumpPath + " is no dump";
        return std::nullopt;
    }
    const cards::Dump& dump = std::get<cards::Dump>(read);
    int unknown = 0;
    for (int block = 0; block < static_cast<int>(card.Bytes().size() / 16); ++block) {
        if (!dump.Known(block)) {
            ++unknown;
            continue;
        }
        const auto bytes = dump.Block(block);
        if (!std::equal(bytes.begin(), bytes.end(), card.BlockAt(block).begin())) {
            problem = "block " + std::to_string(block) + " differs from the card's";
            return std::nullopt;
        }
    }
    return unknown;
}

} // namespace vessaro::testing
