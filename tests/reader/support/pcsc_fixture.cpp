// SPDX-License-Identifier: GPL-3.0-or-later
#include "pcsc_fixture.h"

#include "child_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <winscard.h>

namespace vessaro::testing::pcsc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Reap;
using testing::Spawn;
using testing::Stop;

// Runs a private pcscd with two virtual readers and attaches a virtual card process to either one.
// Start() prepares the work folder, finds a form of unshare that works, launches pcscd in its own
// mount namespace and waits until a PC/SC context lists both readers; InsertCard() needs that done
// first. A card process is tied to its reader by the port, port_ + reader, and to the test by its
// image, trace and log files. Fail() leaves the reason for a failure in problem_. StopPcscd() ends
// pcscd and then the cards, and the destructor calls it before removing the folder.
static_assert(std::is_same_v<SCARDCONTEXT, long>, "the fixture keeps its context as a long");

constexpr const char* kDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

// The client library reads PCSCLITE_CSOCK_NAME once, so every fixture of the process works in
// the same folder.
std::string& ProcessWorkDir() {
    // Empty until a first Start() assigns the folder through the returned reference; later
    // fixtures then find it set.
    static std::string dir;
    return dir;
}

std::string FindProgram(const std::string& name) {
    // getenv returns null when PATH is unset, and a std::string must not be built from null.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // These come after PATH, so they matter only for a program PATH does not find, such as one in
    // an sbin folder that an ordinary user's PATH leaves out.
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream dirs(path);
    // An empty PATH leaves a leading ':' and so an empty first entry, which without the check
    // would look for the program in the root folder.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return {};
}

bool PortFree(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding is the test itself. If socket() failed, fd is -1, bind fails as well and the port
    // counts as taken.
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// Two neighbouring ports, as vpcd listens on one for each of its two readers.
int FreePortPair() {
    std::mt19937 random(std::random_device{}());
    // The top value leaves room for the neighbour: port + 1 is at most 60001, still a valid port.
    std::uniform_int_distribution<int> pick(20000, 60000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = pick(random);
        if (PortFree(port) && PortFree(port + 1))
            return port;
    }
    return 0;
}

std::string Tail(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The cast matters because isspace is undefined for negative values, which a plain char above
    // 0x7F can have. Trimming before the cut keeps trailing blank lines from using up the 1500
    // bytes.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (text.size() > 1500)
        text = "…" + text.substr(text.size() - 1500);
    // A log that could not be opened reads as empty and gives the same text.
    return text.empty() ? "(no output)" : text;
}

std::string PcscError(LONG code) {
    return pcsc_stringify_error(code);
}

} // namespace

PcscFixture::PcscFixture() = default;

PcscFixture::~PcscFixture() {
    // Has to come before the folder is removed, since pcscd and the cards have their logs and
    // images in it.
    StopPcscd();
    if (!workDir_.empty()) {
        std::error_code ignored;
        // The overload with an error code reports a failure without throwing, as a destructor must
        // not let an exception out.
        fs::remove_all(workDir_, ignored);
    }
}

bool PcscFixture::Fail(std::string problem) {
    // Each failure replaces the one before, so problem_ tells of the latest. The false result lets
    // callers report and return in one statement.
    problem_ = std::move(problem);
    return false;
}

std::string PcscFixture::ReaderName(int reader) {
    return reader == 0 ? "Virtual PCD 00 00" : "Virtual PCD 00 01";
}

bool PcscFixture::Running() const {
    // waitpid gives 0 while pcscd lives. Its pid (just ended, now reaped) or -1 (no such child)
    // both clear pcscd_, so no later signal goes to a pid the system may have given to another
    // process.
    if (pcscd_ > 0 && waitpid(pcscd_, nullptr, WNOHANG) != 0)
        pcscd_ = -1;
    return pcscd_ > 0;
}

bool PcscFixture::Start() {
    if (Running())
        return true;
    skipped_ = false;
    if (ProcessWorkDir().empty()) {
        // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char dir[] = "/tmp/vp.XXXXXX";
        if (!mkdtemp(dir))
            return Fail(std::string("mkdtemp /tmp/vp.XXXXXX: ") + std::strerror(errno));
        ProcessWorkDir() = dir;
    }
    workDir_ = ProcessWorkDir();
    runDir_ = workDir_ + "/run";
    confDir_ = workDir_ + "/conf";
    pcscdLog_ = workDir_ + "/pcscd.log";
    // This is pcscd's /run/pcscd/pcscd.comm as seen from outside its namespace, where runDir_ is
    // mounted over /run.
    socketPath_ = runDir_ + "/pcscd/pcscd.comm";
    std::error_code error;
    // Makes missing parents too, so the work folder comes back if an earlier fixture's destructor
    // removed it.
    fs::create_directories(runDir_, error);
    fs::create_directories(confDir_, error);
    if (error)
        return Fail("cannot make " + runDir_ + ": " + error.message());
    // A client socket path longer than sun_path cannot be reached.
    static_assert(sizeof("/tmp/vp.XXXXXX/run/pcscd/pcscd.comm") < 108);
    setenv("PCSCLITE_CSOCK_NAME", socketPath_.c_str(), 1);

    if (access(kDriver, R_OK) != 0)
        return Fail(std::string("no virtual reader driver at ") + kDriver +
                    " (package vsmartcard-vpcd, scripts/bootstrap.sh installs it)");
    if (FindProgram("pcscd").empty())
        return Fail("no pcscd (package pcscd, scripts/bootstrap.sh installs it)");
    // The form found is kept in unshareArgs_, so a second Start() of this fixture does not probe
    // again.
    if (unshareArgs_.empty() && !ChooseNamespace())
        return false;
    // Each attempt gets new ports from LaunchPcscd, so a port lost to another program does not
    // spoil the next one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!LaunchPcscd())
            return false;
        bool worthRetrying = false;
        if (WaitReadersReady(worthRetrying))
            return true;
        // Also releases a context opened in the failed attempt; WaitReadersReady opens one only
        // when hasContext_ is false.
        StopPcscd();
        if (!worthRetrying)
            return false;
    }
    return false;
}

// Root makes a mount namespace directly; elsewhere a user namespace maps the user to root in
// it. Containers may allow one, the other or neither.
bool PcscFixture::ChooseNamespace() {
    const std::string unshare = FindProgram("unshare");
    if (unshare.empty())
        return Fail("no unshare (package util-linux)");
    std::vector<std::vector<std::string>> candidates;
    if (geteuid() == 0)
        candidates.push_back({unshare, "--mount", "--propagation", "private"});
    // Root gets this form as well, as a second choice when the direct one is refused.
    candidates.push_back(
        {unshare, "--user", "--map-root-user", "--mount", "--propagation", "private"});
    std::string reasons;
    const std::string probeLog = workDir_ + "/namespace.log";
    for (const auto& candidate : candidates) {
        // Spawn appends to its log, so the old one must go for Tail to quote this candidate's
        // output alone.
        fs::remove(probeLog);
        auto probe = candidate;
        // Tries the same bind mount that LaunchPcscd needs, since unshare may succeed where the
        // mount is still refused. "sh" becomes $0 and runDir_ becomes $1, so the shell never
        // parses the path as code.
        probe.insert(probe.end(),
                     {"--", "/bin/sh", "-c", "mount -n --bind \"$1\" /run", "sh", runDir_});
        int status = 0;
        const pid_t pid = Spawn(probe, probeLog);
        // Only a normal exit with status 0 counts; a probe ended by a signal or still running
        // after 10 s moves on to the next candidate.
        if (pid > 0 && Reap(pid, 10s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            unshareArgs_ = candidate;
            return true;
        }
        std::string command;
        // Starts at 1 to leave out the program's full path, as the message names unshare itself.
        for (std::size_t i = 1; i < candidate.size(); ++i)
            command += " " + candidate[i];
        reasons += "\n  unshare" + command + ": " + Tail(probeLog);
    }
    // Marks a machine that cannot run these tests, as distinct from a pcscd that failed.
    skipped_ = true;
    return Fail("the PC/SC tests need a private mount namespace for their own pcscd (as root, or "
                "with user namespaces), and this machine gives neither:" +
                reasons);
}

bool PcscFixture::LaunchPcscd() {
    port_ = FreePortPair();
    if (port_ == 0)
        return Fail("no two free neighbouring TCP ports for the virtual readers");
    {
        // The inner block closes the file before pcscd is started to read it.
        std::ofstream conf(confDir_ + "/vpcd", std::ios::trunc);
        // The friendly name is the stem of what ReaderName() returns, so the two must change
        // together.
        conf << "FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME /dev/null:" << port_ << "\nLIBPATH "
             << kDriver << "\nCHANNELID " << port_ << "\n";
        if (!conf.flush())
            return Fail("cannot write " + confDir_ + "/vpcd");
    }
    auto argv = unshareArgs_;
    // unshare without --fork and the shell's exec both replace the running process, so the pid
    // from Spawn becomes pcscd's own and Running() and Stop() act on pcscd itself. $1 is runDir_,
    // $2 confDir_ and $3 the pcscd program.
    argv.insert(argv.end(),
                {"--", "/bin/sh", "-c",
                 "mount -n --bind \"$1\" /run && exec \"$3\" --foreground --auto-exit -c \"$2\"",
                 "sh", runDir_, confDir_, FindProgram("pcscd")});
    // The temporary stream closes at the end of this statement, so the heading is in the log
    // before pcscd writes to it.
    std::ofstream(pcscdLog_, std::ios::app)
        << "--- pcscd with readers on ports " << port_ << " and " << port_ + 1 << "\n";
    pcscd_ = Spawn(argv, pcscdLog_);
    // Catches a failed fork only. If unshare or pcscd cannot run, the child ends and
    // WaitReadersReady notices through Running().
    if (pcscd_ < 0)
        return Fail(std::string("fork: ") + std::strerror(errno));
    return true;
}

bool PcscFixture::WaitReadersReady(bool& worthRetrying) {
    // Stays false for the failures inside the loop, which another launch with new ports would not
    // cure.
    worthRetrying = false;
    const auto deadline = Clock::now() + 5s;
    // max() stands for "not seen yet": the min() below takes the time of the first sighting and
    // keeps it on later rounds.
    auto socketSeen = Clock::time_point::max();
    while (Clock::now() < deadline) {
        if (!Running())
            return Fail("pcscd ended at start: " + Tail(pcscdLog_));
        if (!hasContext_ && fs::exists(socketPath_)) {
            socketSeen = std::min(socketSeen, Clock::now());
            SCARDCONTEXT context = 0;
            const LONG result =
                SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
            // The socket file can exist shortly before pcscd answers on it, so a refusal becomes a
            // failure only after more than 1 s.
            if (result == SCARD_S_SUCCESS) {
                context_ = context;
                hasContext_ = true;
            } else if (Clock::now() - socketSeen > 1s) {
                return Fail("pcscd listens on " + socketPath_ +
                            " but this process's PC/SC client does not reach it (" +
                            PcscError(result) +
                            "); the client reads PCSCLITE_CSOCK_NAME at its first call, so no "
                            "SCard* call may come before Start()");
            }
        }
        if (hasContext_) {
            char names[1024];
            DWORD length = sizeof names;
            // An error here, such as no readers yet, just leads to another round until the
            // deadline.
            if (SCardListReaders(context_, nullptr, names, &length) == SCARD_S_SUCCESS) {
                int found = 0;
                // The list is a run of NUL-terminated names closed by an empty one, so each step
                // skips a name and its NUL. The comparisons add 0 or 1, and found reaches 2 when
                // both readers are there.
                for (const char* name = names; *name; name += std::strlen(name) + 1)
                    found += name == ReaderName(0) || name == ReaderName(1);
                if (found == 2)
                    return true;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    // Another program may have taken a port between the check and pcscd's bind.
    worthRetrying = true;
    return Fail("pcscd did not show the readers \"" + ReaderName(0) + "\" and \"" + ReaderName(1) +
                "\" within 5 s: " + Tail(pcscdLog_));
}

// Waits until pcscd reports the reader with or without a card. With a card it has also read
// the ATR by then (a card it could not power shows as mute, a failure).
bool PcscFixture::WaitReaderState(int reader, bool present, std::chrono::milliseconds timeout) {
    if (!hasContext_)
        return Fail("pcscd is not running");
    const std::string name = ReaderName(reader);
    SCARD_READERSTATE state{};
    state.szReader = name.c_str();
    // Makes the first call return at once with the current state, so a reader already in the
    // wanted state needs no change to succeed.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Waits at most 100 ms at a time so that the end of the card process is noticed between
        // calls. Past the deadline left is negative and becomes 0, which still gives one last
        // look.
        const DWORD wait = static_cast<DWORD>(std::clamp<long>(left.count(), 0, 100));
        const LONG result = SCardGetStatusChange(context_, wait, &state, 1);
        if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT)
            return Fail("SCardGetStatusChange on \"" + name + "\": " + PcscError(result));
        if (result == SCARD_S_SUCCESS) {
            const bool isPresent = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
            if (present && isPresent && (state.dwEventState & SCARD_STATE_MUTE))
                return Fail("the card on \"" + name + "\" is mute (no ATR)");
            if (isPresent == present)
                return true;
            // Tells pcscd which state is known, so the next call sleeps until it differs; left at
            // UNAWARE, each call would return at once and the loop would spin. CHANGED only marks
            // the report and is not part of the state.
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        }
        const Card& card = cards_[reader];
        // Checked only while waiting for a card, because a process that has ended is expected when
        // waiting for an empty reader.
        if (present && (card.pid <= 0 || waitpid(card.pid, nullptr, WNOHANG) != 0))
            return Fail("the virtual card for \"" + name + "\" ended: " + Tail(card.logPath));
        if (Clock::now() >= deadline)
            return Fail("pcscd did not report \"" + name + "\" " +
                        (present ? "holding a card" : "empty") + " within " +
                        std::to_string(timeout.count()) + " ms");
    }
}

bool PcscFixture::InsertCard(int reader, const CardImage& image, const CardOptions& options) {
    if (reader != 0 && reader != 1)
        return Fail("there are readers 0 and 1, not " + std::to_string(reader));
    if (!Running())
        return Fail("pcscd is not running; Start() first");
    if (cards_[reader].pid > 0 && !RemoveCard(reader))
        return false;
    Card& card = cards_[reader];
    const std::string stem = workDir_ + "/card" + std::to_string(reader);
    card.imagePath = stem + ".bin";
    card.tracePath = stem + ".trace";
    card.logPath = stem + ".log";
    if (!image.Save(card.imagePath))
        return Fail("cannot write " + card.imagePath);
    std::ofstream(card.tracePath, std::ios::trunc);
    std::ofstream(card.logPath, std::ios::trunc);

    std::vector<std::string> argv = {VESSARO_VIRTUAL_CARD,
                                     "--port",
                                     std::to_string(port_ + reader),
                                     "--image",
                                     card.imagePath,
                                     "--save",
                                     card.imagePath,
                                     "--trace",
                                     card.tracePath};
    if (options.pullAfterApdus > 0)
        argv.insert(argv.end(), {"--pull-after-apdus", std::to_string(options.pullAfterApdus)});
    if (options.shortResponseAt > 0)
        argv.insert(argv.end(), {"--short-response-at", std::to_string(options.shortResponseAt)});
    if (options.answerDelayMs > 0)
        argv.insert(argv.end(), {"--answer-delay-ms", std::to_string(options.answerDelayMs)});
    if (options.reselectAfterFailedAuth)
        argv.push_back("--reselect-after-failed-auth");
    if (!options.atrHex.empty())
        argv.insert(argv.end(), {"--atr", options.atrHex});
    if (options.sevenByteUid)
        argv.push_back("--seven-byte-uid");
    if (options.block0Writable)
        argv.push_back("--block0-writable");
    if (options.refuseWhenPulled)
        argv.push_back("--refuse-when-pulled");
    if (options.oneKeySlot)
        argv.push_back("--one-key-slot");
    if (options.noValueCommands)
        argv.push_back("--no-value-commands");
    card.pid = Spawn(argv, card.logPath);
    if (card.pid < 0)
        return Fail(std::string("fork: ") + std::strerror(errno));
    if (WaitReaderState(reader, true, 1500ms))
        return true;
    if (card.pid <= 0 || waitpid(card.pid, nullptr, WNOHANG) != 0)
        return false;
    // When a card goes while pcscd resets it, pcscd reports the reader empty but its poller
    // still holds the card as present, and so never sees the next one arrive. A removal it
    // does see puts it right.
    EndCard(reader, SIGTERM);
    std::this_thread::sleep_for(600ms); // more than one presence poll
    std::ofstream(card.tracePath, std::ios::trunc);
    card.pid = Spawn(argv, card.logPath);
    if (card.pid < 0)
        return Fail(std::string("fork: ") + std::strerror(errno));
    return WaitReaderState(reader, true, 5s);
}

bool PcscFixture::InsertCard(int reader, const std::string& imagePath, const CardOptions& options) {
    const CardImage image = CardImage::Load(imagePath);
    // Load gives an empty image for an unreadable file and for a wrong size, so one message covers
    // both.
    if (image.Empty())
        return Fail(imagePath + ": not a card image of 320, 1024 or 4096 bytes");
    return InsertCard(reader, image, options);
}

void PcscFixture::EndCard(int reader, int signal) {
    // Stop sets the pid to -1 through its reference and does nothing when there is no card. It can
    // block for up to 5 s before it turns to SIGKILL.
    Stop(cards_[reader].pid, signal);
}

bool PcscFixture::RemoveCard(int reader) {
    if (reader != 0 && reader != 1)
        return Fail("there are readers 0 and 1, not " + std::to_string(reader));
    EndCard(reader, SIGTERM);
    // Without a pcscd nobody can report the reader empty, so ending the process is enough.
    return !Running() || WaitReaderState(reader, false, 3s);
}

void PcscFixture::PullCard(int reader) {
    // Only sends the signal and returns. The pid is kept, so WaitCardGone() can wait for the end
    // and reap the process.
    if ((reader == 0 || reader == 1) && cards_[reader].pid > 0)
        kill(cards_[reader].pid, SIGUSR1);
}

bool PcscFixture::WaitCardGone(int reader, std::chrono::milliseconds timeout) {
    if (reader != 0 && reader != 1)
        return Fail("there are readers 0 and 1, not " + std::to_string(reader));
    Card& card = cards_[reader];
    if (card.pid > 0) {
        if (!Reap(card.pid, timeout))
            return Fail("the card on \"" + ReaderName(reader) + "\" is still there after " +
                        std::to_string(timeout.count()) + " ms");
        // The process is reaped, so its pid must not be signalled or waited for again.
        card.pid = -1;
    }
    // The timeout starts afresh here, so the whole call can take up to about twice as long.
    return !Running() || WaitReaderState(reader, false, timeout);
}

bool PcscFixture::CardPresent(int reader) const {
    if (!hasContext_ || (reader != 0 && reader != 1))
        return false;
    const std::string name = ReaderName(reader);
    SCARD_READERSTATE state{};
    state.szReader = name.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    // Zero wait and UNAWARE together ask for the state as it is now, without blocking; an error
    // counts as no card.
    return SCardGetStatusChange(context_, 0, &state, 1) == SCARD_S_SUCCESS &&
           (state.dwEventState & SCARD_STATE_PRESENT) != 0;
}

CardImage PcscFixture::SavedImage(int reader) const {
    if (reader != 0 && reader != 1)
        return {};
    return CardImage::Load(cards_[reader].imagePath);
}

std::vector<std::string> PcscFixture::ApduTrace(int reader) const {
    std::vector<std::string> lines;
    if (reader != 0 && reader != 1)
        return lines;
    // Reads the file anew on each call, one entry for each line. A trace that cannot be opened
    // gives an empty list.
    std::ifstream in(cards_[reader].tracePath);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int PcscFixture::ApduCount(int reader) const {
    return static_cast<int>(ApduTrace(reader).size());
}

void PcscFixture::ClearApduTrace(int reader) {
    if (reader == 0 || reader == 1)
        std::ofstream(cards_[reader].tracePath, std::ios::trunc);
}

bool PcscFixture::StopPcscd() {
    if (hasContext_) {
        // Done while pcscd may still be there to answer, since releasing a context is a request to
        // it.
        SCardReleaseContext(context_);
        hasContext_ = false;
    }
    if (pcscd_ <= 0)
        return true;
    // pcscd goes before the cards, which gives them 2 s to end by themselves before EndCard sends
    // SIGTERM.
    Stop(pcscd_, SIGTERM);
    // Each card sees vpcd close its link, saves and ends.
    for (int reader = 0; reader < 2; ++reader)
        if (cards_[reader].pid > 0 && Reap(cards_[reader].pid, 2s))
            cards_[reader].pid = -1;
        else
            EndCard(reader, SIGTERM);
    return true;
}

} // namespace vessaro::testing::pcsc
