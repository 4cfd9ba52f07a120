// SPDX-License-Identifier: GPL-3.0-or-later
#include <nfc/nfc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "pn532_fixture.h"
#include "reader/card_session.h"
#include "reader/keys.h"
#include "reader/libnfc.h"
#include "reader/read_card.h"
#include "reader_bench.h"

namespace vessaro::bench {
namespace {

using namespace vessaro::testing::pcsc;
using vessaro::testing::pn532::Pn532Fixture;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The least a reading of a transport card takes through libnfc: the card selected, then per
// sector one authentication with key A and its blocks. The device is open before the clock
// starts, as the program's service keeps it open.
double BareLibnfcLoop(nfc_device* device, CardKind kind) {
    const auto start = Clock::now();
    nfc_target target{};
    const nfc_modulation typeA = {NMT_ISO14443A, NBR_106};
    int failures =
        nfc_initiator_select_passive_target(device, typeA, nullptr, 0, &target) > 0 ? 0 : 1;
    const CardImage layout = CardImage::Transport(kind);
    for (int sector = 0; sector < layout.SectorCount(); ++sector) {
        const int first = CardImage::FirstBlock(sector), last = CardImage::TrailerBlock(sector);
        std::array<std::uint8_t, 12> authenticate = {
            0x60, static_cast<std::uint8_t>(last), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::copy_n(target.nti.nai.abtUid, 4, authenticate.begin() + 8);
        std::array<std::uint8_t, 16> answer{};
        if (nfc_initiator_transceive_bytes(device, authenticate.data(), authenticate.size(),
                                           answer.data(), answer.size(), 1000) < 0)
            ++failures;
        for (int block = first; block <= last; ++block) {
            const std::array<std::uint8_t, 2> read = {0x30, static_cast<std::uint8_t>(block)};
            if (nfc_initiator_transceive_bytes(device, read.data(), read.size(), answer.data(),
                                               answer.size(), 1000) != 16)
                ++failures;
        }
    }
    const double ms = Milliseconds(start);
    if (failures > 0)
        std::fprintf(stderr, "vessaro_bench: the bare libnfc loop had %d failed commands\n",
                     failures);
    return ms;
}

double OursOverLibnfc(reader::Service& service, const std::string& device) {
    const auto start = Clock::now();
    reader::CardSession session(service, device);
    reader::ReadCard(session.Card(), {reader::KeyOrder({}), {}, nullptr});
    return Milliseconds(start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

std::vector<ReaderRow> MeasureLibnfcReader(int runs) {
    CardImage image = CardImage::Transport(CardKind::OneK);
    image.FillData();
    Pn532Fixture board;
    if (!board.Start(image)) {
        std::fprintf(stderr, "vessaro_bench: no libnfc measures: %s\n", board.Problem());
        return {};
    }
    // Each run reads once through the program and once through the bare loop, so that both
    // see the same moments of a machine whose speed changes. The device is open before either
    // clock starts and is closed between them, as only one program may hold it.
    std::vector<double> ours, bare;
    for (int i = 0; i < runs; ++i) {
        {
            const auto service = reader::OpenLibnfc({board.Connstring()});
            OursOverLibnfc(*service, board.Connstring()); // opens the device
            ours.push_back(OursOverLibnfc(*service, board.Connstring()));
        }
        nfc_context* context = nullptr;
        nfc_init(&context);
        nfc_device* device = context ? nfc_open(context, board.Connstring().c_str()) : nullptr;
        const bool ready = device != nullptr && nfc_initiator_init(device) >= 0;
        if (ready) {
            nfc_device_set_property_bool(device, NP_INFINITE_SELECT, false);
            nfc_device_set_property_bool(device, NP_AUTO_ISO14443_4, false);
            BareLibnfcLoop(device, CardKind::OneK); // as the program's first reading above
            bare.push_back(BareLibnfcLoop(device, CardKind::OneK));
        } else {
            std::fprintf(stderr, "vessaro_bench: libnfc cannot open %s\n",
                         board.Connstring().c_str());
        }
        if (device)
            nfc_close(device);
        if (context)
            nfc_exit(context);
        if (!ready)
            break;
    }
    if (!board.Finish())
        std::fprintf(stderr, "vessaro_bench: %s\n", board.Problem());
    if (bare.size() != ours.size() || bare.empty())
        return {};
    return {{"read a transport 1K over libnfc vs bare libnfc loop", Median(ours), Median(bare),
             "ms", 1.2}};
}

} // namespace vessaro::bench
