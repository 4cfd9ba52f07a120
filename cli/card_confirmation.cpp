// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/card_confirmation.h"

#include <iostream>
#include <unistd.h>

namespace vessaro::cli {

bool Confirmed(bool yes, const std::string& what, Streams io) {
    if (yes)
        return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
        return false;
    io.err << what << "\n确认写入请输入 yes：";
    io.err.flush();
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "yes";
}

// The writing asks only where the card's trailer would change to frozen bits; the question
// says what the report says of that sector.
bool ConfirmedFreeze(std::string_view command, bool yes, int sector,
                     const std::vector<cards::Finding>& findings, Streams io) {
    for (const cards::Finding* frozen : FindingsCoded(findings, cards::FindingCode::AccessFrozen)) {
        if (frozen->sector && *frozen->sector != sector)
            continue;
        const std::string note = "扇区 " + std::to_string(sector) + "：" + frozen->message;
        if (Confirmed(yes, note, io))
            return true;
        io.err << "vessaro-cli " << command << ": 拒绝写入：" << note
               << "须加 --yes 确认（没有终端可询问）\n";
        return false;
    }
    return true;
}

} // namespace vessaro::cli
