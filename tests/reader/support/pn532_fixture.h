// SPDX-License-Identifier: GPL-3.0-or-later
// A PN532 board on a pseudo-terminal (vessaro_pn532_emulator) with a virtual card, for tests
// that reach a reader through libnfc.
//
//     vessaro::testing::pn532::Pn532Fixture board;
//     QVERIFY2(board.Start(CardImage::Filled(CardKind::OneK)), board.Problem());
//     ... run vessaro-cli with board.DeviceVariable() ("LIBNFC_DEVICE=pn532_uart:/dev/pts/N")
//         or --reader board.Connstring() ...
//     QVERIFY2(board.Finish(), board.Problem());   // false for any frame the board did not know
//     CardImage after = board.SavedImage();
//
// One board a terminal: libnfc cannot tell when two programs share one.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "card_image.h"

namespace vessaro::testing::pn532 {

struct BoardOptions {
    std::string magic = "none"; // "none", "gen1a" or "gen2"
    bool sevenByteUid = false;
    int leaveAfterExchanges = 0; // the card leaves after this many InDataExchange; 0: never
    bool noCard = false;
};

class Pn532Fixture {
public:
    Pn532Fixture();
    ~Pn532Fixture();
    Pn532Fixture(const Pn532Fixture&) = delete;
    Pn532Fixture& operator=(const Pn532Fixture&) = delete;

    // Starts the board with a card holding `image` and waits for its terminal.
    bool Start(const pcsc::CardImage& image, const BoardOptions& options = {});
    // "pn532_uart:/dev/pts/N", and "LIBNFC_DEVICE=" that for a child's environment.
    const std::string& Connstring() const { return connstring_; }
    std::string DeviceVariable() const { return "LIBNFC_DEVICE=" + connstring_; }
    // Takes the card away, or puts it back.
    void ToggleCard();
    // Ends the board: false, with the reason, when it met a frame it does not know.
    bool Finish();
    pcsc::CardImage SavedImage() const;
    // "D4 40 01 30 04 -> D5 41 00 …", one line a command since the start.
    std::vector<std::string> Trace() const;
    const char* Problem() const { return problem_.c_str(); }

private:
    bool Fail(std::string problem);

    std::string dir_, connstring_, problem_;
    pid_t pid_ = -1;
};

} // namespace vessaro::testing::pn532
