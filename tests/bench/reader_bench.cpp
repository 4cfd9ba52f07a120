// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader_bench.h"

#include <PCSC/winscard.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "pcsc_fixture.h"
#include "reader/card_session.h"
#include "reader/read_card.h"

namespace vessaro::bench {
namespace {

using namespace vessaro::testing::pcsc;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The least a reading of a transport card takes: the UID, one key load, then per sector one
// authentication and its blocks, each answer only checked for its status.
double BareLoop(const std::string& reader, CardKind kind) {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                 &card, &protocol);
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    int failures = 0;
    const auto send = [&](std::vector<BYTE> apdu) {
        BYTE answer[64];
        DWORD length = sizeof answer;
        if (SCardTransmit(card, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr, answer,
                          &length) != SCARD_S_SUCCESS ||
            length < 2 || answer[length - 2] != 0x90)
            ++failures;
    };
    const auto start = Clock::now();
    send({0xFF, 0xCA, 0x00, 0x00, 0x00});
    send({0xFF, 0x82, 0x00, 0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    CardImage layout = CardImage::Transport(kind);
    for (int sector = 0; sector < layout.SectorCount(); ++sector) {
        const int first = CardImage::FirstBlock(sector), last = CardImage::TrailerBlock(sector);
        send({0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, static_cast<BYTE>(last), 0x60, 0x00});
        for (int block = first; block <= last; ++block)
            send({0xFF, 0xB0, 0x00, static_cast<BYTE>(block), 0x10});
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    if (failures > 0)
        std::fprintf(stderr, "vessaro_bench: the bare loop had %d failed commands\n", failures);
    return ms;
}

struct Reading {
    double ms;
    int apdus, resets;
};

Reading Ours(reader::Service& service, const std::string& reader) {
    const auto start = Clock::now();
    reader::CardSession session(service, reader);
    const reader::CardReading reading =
        reader::ReadCard(session.Card(), {reader::KeysToTry({}), {}, nullptr});
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), reading.apdus,
            reading.resets};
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
    for (const auto& [kind, label, most] :
         {std::tuple{CardKind::OneK, "1K", 82}, std::tuple{CardKind::FourK, "4K", 298}}) {
        CardImage image = CardImage::Transport(kind);
        image.FillData();
        if (!fixture.InsertCard(0, image)) {
            std::fprintf(stderr, "vessaro_bench: %s\n", fixture.Problem());
            return rows;
        }
        std::vector<double> ours, bare;
        Reading reading{};
        Ours(*service, name); // the card powered and the key loaded once, as for every run after
        for (int i = 0; i < runs; ++i) {
            reading = Ours(*service, name);
            ours.push_back(reading.ms);
            bare.push_back(BareLoop(name, kind));
        }
        rows.push_back({std::string("APDUs to read a transport ") + label, double(reading.apdus),
                        double(most), "", 1.0});
        rows.push_back({std::string("read a transport ") + label + " vs bare loop", Median(ours),
                        Median(bare), "ms", 1.2});
    }
    // A reader that needs a reset after a failed authentication, on a card whose keys are far
    // down the dictionary: the resets it costs.
    CardImage far = CardImage::Transport(CardKind::OneK);
    for (int sector = 0; sector < far.SectorCount(); ++sector)
        far.SetTrailer(sector, KeyFromHex("B0B1B2B3B4B5"), "FF078069", KeyFromHex("B0B1B2B3B4B5"));
    CardOptions quirk;
    quirk.reselectAfterFailedAuth = true;
    if (fixture.InsertCard(0, far, quirk)) {
        const Reading reading = Ours(*service, name);
        rows.push_back({"APDUs, keys 5th, reset-needing reader (" + std::to_string(reading.resets) +
                            " resets)",
                        double(reading.apdus), 82, "", 0});
    }
    return rows;
}

} // namespace vessaro::bench
