// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro_pn532_emulator: a PN532 board with a MIFARE Classic card on it, on a pseudo-terminal,
// for tests that reach it through libnfc's pn532_uart driver (connstring
// pn532_uart:<the terminal>).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "pn532_emulator.h"

namespace {

using vessaro::testing::pcsc::VirtualMifareCard;
using namespace vessaro::testing::pn532;

// Reads the options, puts a virtual card behind a Pn532Emulator and serves it on the master side
// of a pseudo-terminal. One poll loop waits for bytes from the host and for signals, which arrive
// through a pipe, so card changes and requests are handled one after the other in a single thread.
// Bytes from the host go through Feed, and the trace and a changed image are on disk before the
// answer goes out, so a test that has its answer can already read both. The terminal's path is
// published last in the setup, after the signal handlers are in place.
constexpr const char* kUsage =
    "usage: vessaro_pn532_emulator --image FILE --tty-file FILE [--save FILE] [--trace FILE]\n"
    "         [--magic none|gen1a|gen2] [--seven-byte-uid] [--leave-after-exchanges N]\n"
    "         [--no-card]\n"
    "Writes the terminal's path to --tty-file once it answers. SIGUSR1 takes the card away or\n"
    "puts it back; SIGTERM ends it. --save holds the card's memory after every write and at the\n"
    "end. It exits 3, saying why, at the first frame it does not know.\n";

// ttyFile and image are required. An empty trace means no trace file, and an empty save is
// replaced by the image path in Parse.
struct Options {
    std::string image, ttyFile, save, trace;
    EmulatorOptions emulator;
};

// Read end first, write end second. It is global because a signal handler takes no argument of its
// own to reach it by.
int signalPipe[2] = {-1, -1};

// Does nothing but write(), which may be called from a signal handler. The signal's number travels
// as one byte, so the main loop can tell SIGUSR1 from SIGTERM and change the card outside the
// handler.
void OnSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto ignored = write(signalPipe[1], &byte, 1);
}

// Code 2 stands for trouble with the options, files or terminal. The main loop passes 3 for a
// frame the emulator does not know, so a caller can tell the two apart.
[[noreturn]] void Die(const std::string& message, int code = 2) {
    std::fprintf(stderr, "vessaro_pn532_emulator: %s\n", message.c_str());
    std::exit(code);
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the option's value, so the for loop's own ++i then steps past it. With
        // "--image" as the last argument there is nothing to take and the program ends.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Die(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--image")
            options.image = value();
        else if (arg == "--tty-file")
            options.ttyFile = value();
        else if (arg == "--save")
            options.save = value();
        else if (arg == "--trace")
            options.trace = value();
        else if (arg == "--seven-byte-uid")
            options.emulator.sevenByteUid = true;
        else if (arg == "--no-card")
            options.emulator.cardPresent = false;
        else if (arg == "--leave-after-exchanges")
            options.emulator.leaveAfterExchanges = std::atoi(value().c_str());
        else if (arg == "--magic") {
            const std::string magic = value();
            if (magic == "gen1a")
                options.emulator.magic = Magic::Gen1a;
            else if (magic == "gen2")
                options.emulator.magic = Magic::Gen2;
            else if (magic != "none")
                Die("--magic wants none, gen1a or gen2");
        } else {
            std::fputs(kUsage, stderr);
            std::exit(2);
        }
    }
    if (options.image.empty() || options.ttyFile.empty()) {
        std::fputs(kUsage, stderr);
        std::exit(2);
    }
    // Without --save the card is written back over its own image file. Pn532Fixture depends on
    // this: it passes no --save and reads the card's state from the file it started with.
    if (options.save.empty())
        options.save = options.image;
    return options;
}

VirtualMifareCard LoadCard(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty image, which FromImage refuses for
    // its size.
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::string problem;
    auto card = VirtualMifareCard::FromImage(std::move(image), problem);
    if (!card)
        Die(path + ": " + problem);
    return std::move(*card);
}

// Written beside and renamed, so a test never reads half an image.
void Save(const std::string& path, const std::vector<std::uint8_t>& image) {
    const std::string partial = path + ".partial";
    {
        // The inner scope closes the stream, and so flushes it, before the rename makes the file
        // visible under its final name.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        if (!out)
            Die("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        Die("cannot rename " + partial);
}

void WriteTrace(const std::string& path, Pn532Emulator& emulator) {
    // The lines are taken even when no trace file was asked for, so they do not pile up in the
    // emulator during a long run.
    const auto lines = emulator.TakeTrace();
    if (path.empty() || lines.empty())
        return;
    std::ofstream out(path, std::ios::app);
    for (const auto& line : lines)
        out << line << '\n';
}

// The terminal side stays open here as well, so the pty lives between the host's opens, and is
// raw from the start, so nothing the PN532 says is echoed back to it.
int OpenTerminal(std::string& name, int& terminal) {
    // O_NOCTTY here and below keeps the pseudo-terminal from becoming this process's controlling
    // terminal. The terminal side can be opened only after grantpt and unlockpt.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        Die(std::string("no pseudo-terminal: ") + std::strerror(errno));
    name = ptsname(master);
    terminal = open(name.c_str(), O_RDWR | O_NOCTTY);
    if (terminal < 0)
        Die("cannot open " + name);
    termios mode{};
    tcgetattr(terminal, &mode);
    // Raw mode also stops the line discipline from acting on binary frames: a 0x0D byte would
    // otherwise be turned into 0x0A, and 0x03 taken as an interrupt character.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    return master;
}

// write() may take less than it is given, so this goes on from where it stopped: after 4 of 10
// bytes the next call offers the last 6. An empty answer writes nothing.
void WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Die(std::string("write to the terminal: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    Pn532Emulator emulator(LoadCard(options.image), options.emulator);
    // The pipe must exist before the handlers are installed, since OnSignal writes to it.
    if (pipe(signalPipe) != 0)
        Die("pipe");
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnSignal);

    std::string name;
    int terminal = -1;
    const int master = OpenTerminal(name, terminal);
    {
        const std::string partial = options.ttyFile + ".partial";
        // The temporary stream is closed at the end of this statement, so the whole line is in the
        // file before the rename. The fixture takes the closing newline as the sign of a complete
        // path.
        std::ofstream(partial) << name << '\n';
        std::rename(partial.c_str(), options.ttyFile.c_str());
    }

    // The count at the last save. Comparing against it saves the image only for requests that
    // changed the card's memory.
    int writes = emulator.Card().WriteCount();
    std::uint8_t buffer[512];
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            Die("poll");
        }
        if (fds[1].revents & POLLIN) {
            char number = 0;
            // One byte is taken a round, so signals that come close together are handled in turn
            // by later rounds. Anything but SIGUSR1 leaves the loop for the final save.
            if (read(signalPipe[0], &number, 1) == 1 && number == SIGUSR1) {
                emulator.SetCardPresent(!emulator.CardPresent());
            } else {
                break;
            }
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                Die(std::string("read from the terminal: ") + std::strerror(errno));
            const auto answer = emulator.Feed({buffer, static_cast<std::size_t>(n)});
            WriteTrace(options.trace, emulator);
            if (emulator.Card().WriteCount() != writes) {
                writes = emulator.Card().WriteCount();
                Save(options.save, emulator.Card().Image());
            }
            // Checked after the trace and the image are written, so the exchange that led to the
            // failure is on disk when the program exits with 3.
            if (emulator.Failed())
                Die(emulator.Problem(), 3);
            WriteAll(master, answer);
        }
    }
    // Written even if nothing changed, so a separate --save file exists after each normal end.
    Save(options.save, emulator.Card().Image());
    close(terminal);
    close(master);
    return 0;
}
