// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader_bench.h"

#include <PCSC/winscard.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "pcsc_fixture.h"
#include "reader/card_session.h"
#include "reader/keys.h"
#include "reader/pcsc.h"
#include "reader/read_card.h"

namespace vessaro::bench {
namespace {

using namespace vessaro::testing::pcsc;
using Clock = std::chrono::steady_clock;
using Apdu = std::vector<BYTE>;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The commands of a reading as the card saw them: "FF B0 00 04 10 -> …" lines.
std::vector<Apdu> CommandsOf(const std::vector<std::string>& trace) {
    std::vector<Apdu> commands;
    for (const std::string& line : trace)
        commands.push_back(FromHex(line.substr(0, line.find(" ->"))));
    return commands;
}

// The least the same commands take: sent one after another on a card connected in a context
// kept open, as the program keeps its service, each answer only received.
double BareLoop(SCARDCONTEXT context, const std::string& reader,
                const std::vector<Apdu>& commands) {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                 &card, &protocol);
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    int lost = 0;
    const auto start = Clock::now();
    for (const Apdu& apdu : commands) {
        BYTE answer[64];
        DWORD length = sizeof answer;
        if (SCardTransmit(card, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr, answer,
                          &length) != SCARD_S_SUCCESS ||
            length < 2)
            ++lost;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    if (lost > 0)
        std::fprintf(stderr, "vessaro_bench: the bare loop lost %d answers\n", lost);
    return ms;
}

struct Reading {
    double ms;
    int apdus, resets;
};

// The reading alone, from a connected card to its dump, as the bare loop is timed.
Reading Ours(reader::Service& service, const std::string& reader,
             const std::vector<reader::Key>& keys) {
    reader::CardSession session(service, reader);
    const auto start = Clock::now();
    const reader::CardReading reading = reader::ReadCard(session.Card(), {keys, {}, nullptr});
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), reading.apdus,
            reading.resets};
}

struct BenchCard {
    std::string label;
    CardImage image;
    std::vector<reader::Key> given; // as from a key file
    int most;                       // commands allowed
};

reader::Key KeyOf(const char* hex) {
    const Key key = KeyFromHex(hex);
    return {key[0], key[1], key[2], key[3], key[4], key[5]};
}

std::vector<BenchCard> Cards() {
    std::vector<BenchCard> cards;
    for (const auto& [kind, label, most] : {std::tuple{CardKind::OneK, "transport 1K", 82},
                                            std::tuple{CardKind::FourK, "transport 4K", 298},
                                            std::tuple{CardKind::Mini, "transport Mini", 27}})
        cards.push_back({label, CardImage::Filled(kind), {}, most});
    CardImage last = CardImage::Filled(CardKind::OneK);
    CardImage alternating = last, keyBGiven = last, keyBNobodyHas = last, shut = last;
    for (int sector = 0; sector < 16; ++sector) {
        last.SetTrailer(sector, KeyOf("000000000001"), "FF078069", KeyOf("000000000001"));
        const char* key = sector % 2 ? "000000000001" : "0123456789AB";
        alternating.SetTrailer(sector, KeyOf(key), "FF078069", KeyOf(key));
        keyBGiven.SetTrailer(sector, KeyOf("FFFFFFFFFFFF"), "7F078869", KeyOf("4B1D0C5A7E93"));
        keyBNobodyHas.SetTrailer(sector, KeyOf("FFFFFFFFFFFF"), "7F078869", KeyOf(kKeyNobodyHas));
    }
    for (int sector : {3, 7, 11, 15})
        shut.SetTrailer(sector, KeyOf(kKeyNobodyHas), "FF078069", KeyOf(kKeyNobodyHas));
    cards.push_back({"1K, dictionary's last key", last, {}, 190});
    cards.push_back({"1K, last two keys alternating", alternating, {}, 320});
    cards.push_back({"1K, 4 sectors no key opens", shut, {}, 82 + 4 * 160});
    cards.push_back({"1K 7F078869, key B --keys", keyBGiven, {KeyOf("4B1D0C5A7E93")}, 103});
    cards.push_back({"1K 7F078869, key B unknown", keyBNobodyHas, {}, 1000});
    return cards;
}

} // namespace

std::vector<ReaderRow> MeasureReader(int runs) {
    PcscFixture fixture;
    if (!fixture.Start()) {
        std::fprintf(stderr, "vessaro_bench: no reader measures: %s\n", fixture.Problem());
        return {};
    }
    const std::string name = PcscFixture::ReaderName(0);
    std::vector<ReaderRow> rows;
    const auto service = reader::OpenPcsc();
    SCARDCONTEXT context = 0;
    SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    for (const BenchCard& card : Cards()) {
        if (!fixture.InsertCard(0, card.image)) {
            std::fprintf(stderr, "vessaro_bench: %s\n", fixture.Problem());
            break;
        }
        const std::vector<reader::Key> keys = reader::KeyOrder({.given = card.given});
        // One reading to warm both up (the card powered, the caches filled) and to learn the
        // commands the bare loop sends.
        fixture.ClearApduTrace(0);
        const Reading first = Ours(*service, name, keys);
        const std::vector<Apdu> commands = CommandsOf(fixture.ApduTrace(0));
        BareLoop(context, name, commands);
        // Interleaved in pairs, each going first in turn, so that a busy moment of the machine
        // falls on both of a pair alike: the ratio is the median of the pairs' ratios.
        std::vector<double> ours, bare, ratios;
        for (int i = 0; i < runs; ++i) {
            double loop = 0;
            if (i % 2)
                loop = BareLoop(context, name, commands);
            const double reading = Ours(*service, name, keys).ms;
            if (i % 2 == 0)
                loop = BareLoop(context, name, commands);
            ours.push_back(reading);
            bare.push_back(loop);
            ratios.push_back(reading / loop);
        }
        rows.push_back({"APDUs: " + card.label, double(first.apdus), double(card.most), "", 1.0});
        rows.push_back({"time: " + card.label + " vs bare", Median(ours), Median(bare), "ms", 1.2,
                        Median(ratios)});
        if (first.resets > 0)
            std::fprintf(stderr, "vessaro_bench: %s: %d resets on a lenient card\n",
                         card.label.c_str(), first.resets);
    }
    SCardReleaseContext(context);
    // A reader that needs a reset after a failed authentication: the resets it costs, against
    // the failed authentications.
    CardOptions quirk;
    quirk.reselectAfterFailedAuth = true;
    for (const BenchCard& card : Cards()) {
        if (!fixture.InsertCard(0, card.image, quirk))
            break;
        fixture.ClearApduTrace(0);
        const Reading reading = Ours(*service, name, reader::KeyOrder({.given = card.given}));
        int failures = 0;
        for (const std::string& line : fixture.ApduTrace(0))
            failures += line.starts_with("FF 86") && line.ends_with("-> 63 00");
        rows.push_back({"resets/failures, reset-needing: " + card.label, double(reading.resets),
                        double(std::max(failures, 1)), "", 0});
    }
    return rows;
}

} // namespace vessaro::bench
