// SPDX-License-Identifier: GPL-3.0-or-later
// Issuing a transport 1K, all sixteen sectors, against the very commands it sent replayed by a
// bare SCardTransmit loop on a card in the same state: what the issuing adds over the card.
#include <PCSC/winscard.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "issuing/card_issuing.h"
#include "issuing/issue_log.h"
#include "pcsc_fixture.h"
#include "reader/card_session.h"
#include "reader/pcsc.h"
#include "reader_bench.h"

extern char** environ;

namespace vessaro::bench {
namespace {

using namespace vessaro::testing::pcsc;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every sector gets derived keys, the key-B-managed bits and one data block.
std::string WriteProfile(const std::filesystem::path& folder) {
    const std::filesystem::path master = folder / "master.key";
    std::ofstream(master) << "00112233445566778899AABBCCDDEEFF\n";
    ::chmod(master.c_str(), 0600);
    std::string text = "name = \"bench\"\ncard = [\"1k\"]\n[derive]\nmaster = \"master.key\"\n";
    for (int sector = 0; sector < 16; ++sector)
        text += "[[sector]]\nnumber = " + std::to_string(sector) +
                "\npreset = \"keyb-managed\"\nkey_a = \"derive\"\nkey_b = \"derive\"\n"
                "blocks = { 1 = \"00112233445566778899AABBCCDDEEFF\" }\n";
    const std::filesystem::path profile = folder / "bench.toml";
    std::ofstream(profile) << text;
    return profile.string();
}

// The command half of each trace line, "FF B0 00 04 10 -> …".
std::vector<std::vector<BYTE>> Commands(const std::vector<std::string>& trace) {
    std::vector<std::vector<BYTE>> commands;
    for (const std::string& line : trace)
        commands.push_back(FromHex(line.substr(0, line.find(" ->"))));
    return commands;
}

double Replay(const std::string& reader, const std::vector<std::vector<BYTE>>& commands) {
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED,
                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol) != SCARD_S_SUCCESS) {
        std::fprintf(stderr, "vessaro_bench: the bare loop cannot connect to %s\n", reader.c_str());
        SCardReleaseContext(context);
        return 0;
    }
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    const auto start = Clock::now();
    for (const std::vector<BYTE>& command : commands) {
        BYTE answer[64];
        DWORD length = sizeof answer;
        SCardTransmit(card, pci, command.data(), static_cast<DWORD>(command.size()), nullptr,
                      answer, &length);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    return ms;
}

// A log of `cards` cards as runs write it: each card's started line, then its issued line with
// four sectors verified.
void WriteLog(const std::string& path, int cards) {
    std::ofstream out(path);
    issuing::LogEntry entry;
    entry.time = "2027-01-05T09:30:00+08:00";
    entry.card = "1K";
    entry.reader = "ACS ACR122U PICC Interface 00 00";
    entry.profile = "门禁 2027";
    entry.profileSha256 = std::string(64, 'A');
    for (int card = 0; card < cards; ++card) {
        char uid[9];
        std::snprintf(uid, sizeof uid, "%08X", static_cast<unsigned>(card) * 2654435761u);
        entry.uid = uid;
        entry.serial = 1000 + static_cast<std::uint64_t>(card);
        entry.result = issuing::CardResult::Started;
        entry.sectors.clear();
        out << issuing::LogLine(entry) << '\n';
        entry.result = issuing::CardResult::Issued;
        for (int sector = 1; sector <= 4; ++sector)
            entry.sectors.push_back({sector, "verified", {}});
        out << issuing::LogLine(entry) << '\n';
    }
}

// `wc -l FILE` from spawning until it has exited, its output going nowhere.
double TimeLineCount(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"wc", "-l", path.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

std::vector<ReaderRow> MeasureLogOpening(int runs) {
    char pattern[] = "/tmp/vessaro_bench_log.XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::filesystem::path folder(pattern);
    const std::string path = (folder / "site.issued.jsonl").string();
    constexpr int kCards = 100000;
    WriteLog(path, kCards);
    std::vector<double> ours, count;
    bool whole = true;
    for (int run = 0; run < runs + 1; ++run) {
        const auto start = Clock::now();
        auto log = issuing::IssueLog::Open(path, {true, std::nullopt});
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double wc = TimeLineCount(path);
        if (const auto* error = std::get_if<issuing::LogError>(&log)) {
            std::fprintf(stderr, "vessaro_bench: %s\n", error->message.c_str());
            whole = false;
            break;
        }
        whole &= std::get<issuing::IssueLog>(log).NextSerial(1000) == 1000 + kCards;
        if (run > 0) { // the first fills the page cache for both
            ours.push_back(ms);
            count.push_back(wc);
        }
    }
    std::filesystem::remove_all(folder);
    if (!whole || ours.empty()) {
        std::fprintf(stderr, "vessaro_bench: the log of 100,000 cards was not read whole\n");
        return {};
    }
    return {{"open a log of 100,000 cards vs wc -l", Median(ours), Median(count), "ms", 20}};
}

std::vector<ReaderRow> MeasureIssuing(int runs) {
    PcscFixture fixture;
    if (!fixture.Start()) {
        std::fprintf(stderr, "vessaro_bench: no issuing measures: %s\n", fixture.Problem());
        return {};
    }
    char pattern[] = "/tmp/vessaro_bench_issue.XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::filesystem::path folder(pattern);
    auto loaded = issuing::LoadProfile(WriteProfile(folder));
    if (const auto* error = std::get_if<issuing::ProfileError>(&loaded)) {
        std::fprintf(stderr, "vessaro_bench: %s\n", error->message.c_str());
        return {};
    }
    const issuing::Profile& profile = std::get<issuing::Profile>(loaded);
    const std::string name = PcscFixture::ReaderName(0);
    const auto service = reader::OpenPcsc();
    std::vector<double> ours, bare;
    int apdus = 0;
    bool issued = true;
    for (int run = 0; run < runs; ++run) {
        const CardImage image = CardImage::Transport(CardKind::OneK);
        if (!fixture.InsertCard(0, image)) {
            std::fprintf(stderr, "vessaro_bench: %s\n", fixture.Problem());
            break;
        }
        auto log = issuing::IssueLog::Open((folder / ("run" + std::to_string(run))).string());
        {
            // The session holds the card for itself: it ends before the bare loop connects.
            reader::CardSession session(*service, name);
            fixture.ClearApduTrace(0);
            const auto start = Clock::now();
            const issuing::CardIssue issue = issuing::IssueCard(
                session.Card(), profile, std::get<issuing::IssueLog>(log), issuing::IssueRequest{});
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            issued &= issue.entry.result == issuing::CardResult::Issued;
        }
        const auto commands = Commands(fixture.ApduTrace(0));
        apdus = static_cast<int>(commands.size());
        if (!fixture.InsertCard(0, image))
            break;
        bare.push_back(Replay(name, commands));
    }
    std::filesystem::remove_all(folder);
    if (!issued)
        std::fprintf(stderr, "vessaro_bench: a card was not issued\n");
    if (ours.empty() || bare.empty())
        return {};
    // The fewest the plan allows: the UID; per sector one look at the trailer before anything
    // is written (load, authenticate, read), then authenticate, write the data block and read
    // it back, write the trailer, and load and try its new keys (key A with a read, key B).
    // Above that only sector 0's own new keys, tried there first, as on a card issued half-way.
    constexpr int kFloor = 1 + 16 * (3 + 9);
    return {{"APDUs to issue a transport 1K, 16 sectors", double(apdus), kFloor, "", 0},
            {"issue a transport 1K vs bare loop", Median(ours), Median(bare), "ms", 1.2}};
}

} // namespace vessaro::bench
