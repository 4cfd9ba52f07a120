// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/card_outcome.h"

#include <algorithm>

#include "cards/report_text.h"
#include "cli/card_failures.h"
#include "cli/exit_codes.h"
#include "reader/magic_card.h"

namespace vessaro::cli {

using cards::Json;
using cards::PrintTable;
using reader::ReaderError;

std::string NumberList(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers)
        text += (text.empty() ? "" : "、") + std::to_string(n);
    return text;
}

Json OutcomeJson(const reader::WriteOutcome& outcome) {
    Json blocks = Json::array();
    for (const reader::BlockOutcome& block : outcome.blocks)
        blocks.push_back({{"block", block.block},
                          {"sector", cards::SectorOfBlock(block.block)},
                          {"state", reader::BlockStateName(block.state)},
                          {"note", block.note}});
    return blocks;
}

void PrintOutcome(std::ostream& out, const reader::WriteOutcome& outcome) {
    std::vector<std::string> cells;
    cells.reserve(outcome.blocks.size() * 2);
    for (const reader::BlockOutcome& block : outcome.blocks) {
        cells.push_back(std::to_string(block.block));
        cells.push_back(std::to_string(cards::SectorOfBlock(block.block)));
    }
    std::vector<std::vector<std::string_view>> rows = {{"块", "扇区", "结果", "说明"}};
    for (std::size_t i = 0; i < outcome.blocks.size(); ++i)
        rows.push_back({cells[2 * i], cells[2 * i + 1],
                        reader::BlockStateLabel(outcome.blocks[i].state), outcome.blocks[i].note});
    PrintTable(out, rows, "");
}

std::optional<int> FailedWrite(std::string_view command, const reader::WriteOutcome& outcome,
                               Streams io) {
    if (outcome.error) {
        io.err << "vessaro-cli " << command << ": " << outcome.error->what() << '\n';
        return ExitOf(outcome.error->failure());
    }
    const auto mismatch =
        std::find_if(outcome.blocks.begin(), outcome.blocks.end(), [](const auto& block) {
            return block.state == reader::BlockState::Mismatch ||
                   block.state == reader::BlockState::Unknown;
        });
    if (mismatch == outcome.blocks.end())
        return std::nullopt;
    io.err << "vessaro-cli " << command << ": 块 " << mismatch->block
           << (mismatch->state == reader::BlockState::Unknown ? " 写入后状态未知："
                                                              : " 写入后校验不符：")
           << mismatch->note << '\n';
    return kExitIoError;
}

reader::Block BlockZeroOf(const cards::Dump& dump) {
    reader::Block block{};
    const auto bytes = dump.Block(0);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

} // namespace vessaro::cli
