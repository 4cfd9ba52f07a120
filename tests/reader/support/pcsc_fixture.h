// SPDX-License-Identifier: GPL-3.0-or-later
// A private PC/SC service with two virtual readers, and virtual MIFARE Classic cards to put on
// them, for tests that talk to readers through the real SCard* API.
//
//     vessaro::testing::pcsc::PcscFixture fx;          // one per test program, kept throughout
//     VESSARO_PCSC_START_OR_SKIP(fx);                   // QtTest: QSKIP / QFAIL with the reason
//     auto card = CardImage::Transport(CardKind::OneK);  // see card_image.h
//     card.SetTrailer(3, "A0A1A2A3A4A5" "7F078869" "B0B1B2B3B4B5");
//     QVERIFY2(fx.InsertCard(0, card), fx.Problem());    // waits until pcscd sees it
//     ... SCardEstablishContext / SCardConnect(fx.ReaderName(0)) in this process, or run a child
//         (QProcess inherits the variable; else pass fx.SocketVariable()) ...
//     QVERIFY2(fx.RemoveCard(0), fx.Problem());
//     CardImage after = fx.SavedImage(0);               // what the card holds now
//     fx.StopPcscd();                                   // "service not running" from here on
//
// Start() runs pcscd in a mount namespace of its own (as root `unshare --mount`, else
// `unshare --user --map-root-user --mount`) with a temporary folder bound over /run, because
// pcscd always binds /run/pcscd/pcscd.comm. It sets PCSCLITE_CSOCK_NAME in this process's
// environment. The client library reads that variable once per process, so Start() must come
// before the process's first SCard* call, and every fixture of one process uses the same socket
// path (a second fixture, or Start() after StopPcscd(), reuses it).
//
// Where neither namespace can be made, Start() fails with Skipped() true; any other failure
// (pcscd or the virtual reader driver missing, a reader not showing) is a real failure.
// Every call that returns false leaves its reason in Problem(). The destructor ends every
// card and pcscd it started and removes the temporary folder. Call it from the thread that lives
// as long as the fixture (the test's main thread): its helpers end when the thread that started
// them does, so none outlives a crashed test.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "card_image.h"

namespace vessaro::testing::pcsc {

// How a virtual card misbehaves, to show what a reader program does when a real one does so.
struct CardOptions {
    // The card goes away (closes its link) after answering this many APDUs; 0: never.
    int pullAfterApdus = 0;
    // With pullAfterApdus: the next APDU is answered 63 00 before the card goes, as many
    // readers answer for a card just pulled (which a reader program must not take for a wrong
    // key or a refusal).
    bool refuseWhenPulled = false;
    // The APDU of this number (from 1) is carried out but answered with one byte only, as a
    // lost answer looks; 0: never. With pullAfterApdus the same number, the card takes a write
    // and goes before its answer arrives, as vpcd shows a card pulled mid-command.
    int shortResponseAt = 0;
    // After a failed authentication every authentication fails until a reset or power cycle,
    // as some PN532 readers behave until the card is selected again.
    bool reselectAfterFailedAuth = false;
    // Each answer waits this long, as a slow reader's do, so that a test can act in the middle
    // of an operation; 0: at once.
    int answerDelayMs = 0;
    // The reader keeps one key in place of two: a key load into slot 1 is refused.
    bool oneKeySlot = false;
    // The reader does not take the value-block APDUs (FF D7): it answers 6D 00, as readers
    // without them do.
    bool noValueCommands = false;
    // An ATR in hex in place of the one the image's card kind gives (a card of another kind).
    std::string atrHex;
    // Block 0 takes writes where its access bits allow (a UID-changeable card). Left with a
    // wrong BCC, the card is dead from its next power-up (a reset or reconnect): the reader no
    // longer finds it, and InsertCard() of its image fails saying so.
    bool block0Writable = false;
    // The card has a 7-byte UID, block 0's first seven bytes, and answers the UID command with
    // all seven (a double-size UID card).
    bool sevenByteUid = false;
};

class PcscFixture {
public:
    PcscFixture();
    ~PcscFixture();
    PcscFixture(const PcscFixture&) = delete;
    PcscFixture& operator=(const PcscFixture&) = delete;

    // pcscd up with readers ReaderName(0) and ReaderName(1), ready for clients. True at once
    // when it already runs.
    bool Start();
    bool Running() const;
    bool Skipped() const { return skipped_; }
    const char* Problem() const { return problem_.c_str(); }

    // "/tmp/vp.XXXXXX/run/pcscd/pcscd.comm", and "PCSCLITE_CSOCK_NAME=" that path for a child
    // process's environment.
    const std::string& SocketPath() const { return socketPath_; }
    std::string SocketVariable() const { return "PCSCLITE_CSOCK_NAME=" + socketPath_; }
    // "Virtual PCD 00 00" and "Virtual PCD 00 01".
    static std::string ReaderName(int reader);

    // Puts a card holding `image` on reader 0 or 1 (removing the one there) and waits until
    // pcscd reports it present.
    bool InsertCard(int reader, const CardImage& image, const CardOptions& options = {});
    // The same with a raw image file (.bin of 320, 1024 or 4096 bytes); the file stays as it is.
    bool InsertCard(int reader, const std::string& imagePath, const CardOptions& options = {});
    // Takes the card off and waits until pcscd reports the reader empty.
    bool RemoveCard(int reader);
    // Pulls the card at once without waiting, from any thread (for a pull in the middle of an
    // operation another thread or process runs). WaitCardGone() then waits for it.
    void PullCard(int reader);
    // Waits until the card has gone (pulled, or after CardOptions::pullAfterApdus) and pcscd
    // reports the reader empty.
    bool WaitCardGone(int reader, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool CardPresent(int reader) const;

    // The card's memory as last saved: the card saves after every write it accepts and when it
    // goes, so this is current whenever no command is under way.
    CardImage SavedImage(int reader) const;
    // Every APDU the card on the reader (or the last one there) answered, as
    // "FF B0 00 04 10 -> 00 11 … 90 00", and their count.
    std::vector<std::string> ApduTrace(int reader) const;
    int ApduCount(int reader) const;
    // Forgets the trace so far, to count the APDUs of one operation.
    void ClearApduTrace(int reader);

    // SIGTERM to pcscd and waits for it; its readers and socket go away.
    bool StopPcscd();

    // The folder the fixture works in (logs of pcscd and the cards, the images).
    const std::string& WorkDir() const { return workDir_; }

private:
    struct Card {
        pid_t pid = -1;
        std::string imagePath, tracePath, logPath;
    };

    bool Fail(std::string problem);
    bool ChooseNamespace();
    bool LaunchPcscd();
    bool WaitReadersReady(bool& worthRetrying);
    bool WaitReaderState(int reader, bool present, std::chrono::milliseconds timeout);
    void EndCard(int reader, int signal);

    std::string workDir_, runDir_, confDir_, socketPath_, pcscdLog_;
    std::vector<std::string> unshareArgs_;
    mutable pid_t pcscd_ = -1; // -1 once reaped
    long context_ = 0;         // the fixture's own client, which keeps pcscd's --auto-exit away
    bool hasContext_ = false;
    int port_ = 0;
    bool skipped_ = false;
    std::string problem_;
    Card cards_[2];
};

} // namespace vessaro::testing::pcsc

// For QtTest programs: starts the fixture, or skips the test where the machine cannot host a
// private pcscd, or fails it with the reason.
#define VESSARO_PCSC_START_OR_SKIP(fixture)                                                        \
    do {                                                                                           \
        if (!(fixture).Start()) {                                                                  \
            if ((fixture).Skipped())                                                               \
                QSKIP((fixture).Problem());                                                        \
            QFAIL((fixture).Problem());                                                            \
        }                                                                                          \
    } while (false)
