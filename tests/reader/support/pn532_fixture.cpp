// SPDX-License-Identifier: GPL-3.0-or-later
#include "pn532_fixture.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

#include "child_process.h"

namespace vessaro::testing::pn532 {
namespace {

using namespace std::chrono_literals;

// Runs the emulator as a child process inside a temporary folder and talks to it through files and
// signals. Start writes the card image, spawns the program and polls for the file that names its
// terminal, from which it builds the connstring. ToggleCard and Finish send SIGUSR1 and SIGTERM,
// and Finish judges the run by the exit status. A pid_ of -1 means there is no child to signal, so
// it is reset as soon as the child has been reaped.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

Pn532Fixture::Pn532Fixture() {
    // mkdtemp writes the chosen name into this array, so it cannot be a pointer to a literal. If
    // it fails, dir_ stays empty and Start reports it.
    char pattern[] = "/tmp/vessaro-pn532.XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        dir_ = pattern;
}

Pn532Fixture::~Pn532Fixture() {
    // The child goes first, because it writes its trace and image into the folder removed below.
    Stop(pid_, SIGKILL);
    if (!dir_.empty()) {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there and not by an exception,
        // which must not leave a destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool Pn532Fixture::Fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
}

bool Pn532Fixture::Start(const pcsc::CardImage& image, const BoardOptions& options) {
    if (dir_.empty())
        return Fail("no temporary folder for the PN532 board");
    const std::string imagePath = dir_ + "/card.bin", ttyFile = dir_ + "/tty";
    if (!image.Save(imagePath))
        return Fail("cannot write " + imagePath);
    std::vector<std::string> argv = {VESSARO_PN532_EMULATOR, "--image", imagePath,
                                     "--tty-file",           ttyFile,   "--trace",
                                     dir_ + "/trace",        "--magic", options.magic};
    if (options.sevenByteUid)
        argv.push_back("--seven-byte-uid");
    if (options.noCard)
        argv.push_back("--no-card");
    if (options.leaveAfterExchanges > 0) {
        argv.push_back("--leave-after-exchanges");
        argv.push_back(std::to_string(options.leaveAfterExchanges));
    }
    pid_ = Spawn(argv, dir_ + "/log");
    // Up to 500 tries 10 ms apart, about five seconds. A missing file reads as an empty string and
    // simply means "not yet".
    for (int i = 0; i < 500; ++i) {
        std::string tty = ReadAll(ttyFile);
        if (!tty.empty() && tty.back() == '\n') {
            tty.pop_back();
            connstring_ = "pn532_uart:" + tty;
            return true;
        }
        int status = 0;
        // A child that ended early, for instance over a bad option, is noticed here without
        // waiting out the tries. Its pid may then belong to another process, so it is forgotten.
        if (Reap(pid_, 0ms, &status)) {
            pid_ = -1;
            return Fail("the PN532 emulator ended at once: " + ReadAll(dir_ + "/log"));
        }
        std::this_thread::sleep_for(10ms);
    }
    return Fail("the PN532 emulator did not open its terminal");
}

void Pn532Fixture::ToggleCard() {
    if (pid_ > 0)
        kill(pid_, SIGUSR1);
}

bool Pn532Fixture::Finish() {
    if (pid_ <= 0)
        return Fail("the PN532 emulator is not running");
    int status = 0;
    kill(pid_, SIGTERM);
    // A board that had already exited with 3 over an unknown frame still has its status waiting to
    // be collected, so that failure comes out here even though SIGTERM arrives too late to matter.
    const bool ended = Reap(pid_, 5s, &status);
    if (!ended)
        Stop(pid_, SIGKILL);
    pid_ = -1;
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail("the PN532 emulator failed: " + ReadAll(dir_ + "/log"));
    return true;
}

pcsc::CardImage Pn532Fixture::SavedImage() const {
    return pcsc::CardImage::Load(dir_ + "/card.bin");
}

// A board that has had no command yet has written no trace file, which gives an empty list.
std::vector<std::string> Pn532Fixture::Trace() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/trace");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace vessaro::testing::pn532
