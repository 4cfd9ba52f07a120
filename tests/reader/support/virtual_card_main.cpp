// SPDX-License-Identifier: GPL-3.0-or-later
// vessaro_virtual_card: a MIFARE Classic card behind vsmartcard's vpcd reader driver, for tests.
// It connects to the driver's TCP port; closing the connection is taking the card off.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "virtual_mifare_card.h"

namespace {

using vessaro::testing::pcsc::VirtualMifareCard;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsage =
    "usage: vessaro_virtual_card --port N --image FILE [--save FILE] [--trace FILE]\n"
    "         [--pull-after-apdus N] [--short-response-at N] [--reselect-after-failed-auth]\n"
    "         [--atr HEX] [--block0-writable] [--refuse-when-pulled] [--seven-byte-uid]\n"
    "         [--one-key-slot] [--answer-delay-ms N] [--no-value-commands]\n"
    "The card connects to vpcd on 127.0.0.1:N and stays until SIGTERM or SIGUSR1 (the card is\n"
    "taken off) or until vpcd goes. --save writes the memory after each accepted write and at\n"
    "the end; --trace appends one line per APDU.\n";

struct Options {
    int port = 0;
    std::string image, save, trace, atrHex;
    long pullAfterApdus = 0, shortResponseAt = 0, answerDelayMs = 0;
    bool reselectAfterFailedAuth = false;
    bool block0Writable = false;
    bool sevenByteUid = false;
    bool refuseWhenPulled = false;
    bool oneKeySlot = false;
    bool noValueCommands = false;
};

// OnSignal writes to the second end, and ReadExactly polls the first beside the socket.
int signalPipe[2] = {-1, -1};

// The byte's value does not matter. Nothing reads it back, so the pipe stays readable and later
// receives end as well, not just the one that was waiting.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto ignored = write(signalPipe[1], &byte, 1);
}

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "vessaro_virtual_card: %s\n", message.c_str());
    std::exit(2);
}

// Takes a whole decimal number from 0 up. "12x" is refused because end stops at the x, and an
// empty text because end does not move.
long Number(const char* text, const char* option) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would be
    // mistaken for a new one.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0)
        Die(std::string(option) + " wants a number, not \"" + text + "\"");
    return value;
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Die(arg + " wants a value");
            return argv[++i];
        };
        if (arg == "--port")
            options.port = static_cast<int>(Number(value(), "--port"));
        else if (arg == "--image")
            options.image = value();
        else if (arg == "--save")
            options.save = value();
        else if (arg == "--trace")
            options.trace = value();
        else if (arg == "--atr")
            options.atrHex = value();
        else if (arg == "--pull-after-apdus")
            options.pullAfterApdus = Number(value(), "--pull-after-apdus");
        else if (arg == "--short-response-at")
            options.shortResponseAt = Number(value(), "--short-response-at");
        else if (arg == "--answer-delay-ms")
            options.answerDelayMs = Number(value(), "--answer-delay-ms");
        else if (arg == "--seven-byte-uid")
            options.sevenByteUid = true;
        else if (arg == "--reselect-after-failed-auth")
            options.reselectAfterFailedAuth = true;
        else if (arg == "--block0-writable")
            options.block0Writable = true;
        else if (arg == "--refuse-when-pulled")
            options.refuseWhenPulled = true;
        else if (arg == "--one-key-slot")
            options.oneKeySlot = true;
        else if (arg == "--no-value-commands")
            options.noValueCommands = true;
        else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else
            Die("unknown option " + arg + "\n" + kUsage);
    }
    if (options.port <= 0 || options.port > 65535 || options.image.empty())
        Die(std::string("--port and --image are needed\n") + kUsage);
    return options;
}

// Spaces may stand anywhere, and both cases are taken: "3B 8f" and "3b8F" give the bytes 3B and
// 8F. An odd number of digits ends the program.
Bytes ParseHex(const std::string& hex) {
    Bytes bytes;
    std::string digits;
    for (const char c : hex)
        if (c != ' ')
            digits += c;
    // Checked before the conversion, since std::stoi would throw on a pair that does not start
    // with a digit and would quietly stop at a bad second one.
    if (digits.size() % 2 != 0 || digits.find_first_not_of("0123456789abcdefABCDEF") != digits.npos)
        Die("--atr wants hex digits, not \"" + hex + "\"");
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        // The high half comes first: 0x3B gives '3' and then 'B'.
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

Bytes ReadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Die("cannot open " + path);
    // The empty braces make a default iterator, which marks the end of the stream.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Written to a file beside and renamed over, so a test never reads half an image.
void SaveImage(const std::string& path, const Bytes& image) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        // Flushed before the check, so an error that shows only when the buffer reaches the file,
        // such as a full disk, stops the rename and leaves the old image in place.
        if (!out.flush())
            Die("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        Die("cannot rename " + temporary + " to " + path);
}

// vpcd listens once pcscd has loaded the driver, which may be just after the card starts.
int Connect(int port) {
    // A steady clock keeps the ten seconds right even if the system's time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // A fresh socket for each try, because the state of one whose connect failed is not
        // specified by POSIX.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            Die(std::string("socket: ") + std::strerror(errno));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const int on = 1;
            // Sends small answers at once, where the kernel might otherwise hold them back to join
            // them with later data.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        close(fd);
        if (std::chrono::steady_clock::now() > deadline)
            Die("no vpcd on port " + std::to_string(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Owns the socket and frames messages as vpcd does: two length bytes, high byte first, then that
// many bytes. Closing it in the destructor is what takes the card off the reader.
class Link {
public:
    explicit Link(int fd) : fd_(fd) {}
    ~Link() { close(fd_); }

    // False when vpcd closed the link or a signal asked the card to go.
    bool Receive(Bytes& message) {
        std::uint8_t length[2];
        if (!ReadExactly(length, 2))
            return false;
        // The bytes 01 02 announce 0x0102 = 258 bytes. A length of 0 is a valid empty message, for
        // which ReadExactly returns true without waiting.
        message.resize(static_cast<std::size_t>(length[0] << 8 | length[1]));
        return ReadExactly(message.data(), message.size());
    }

    bool Send(const Bytes& message) {
        // Length and body go into one buffer, so they are sent together. An 18-byte answer, one
        // block and its status, starts with 00 12.
        Bytes frame = {static_cast<std::uint8_t>(message.size() >> 8),
                       static_cast<std::uint8_t>(message.size() & 0xFF)};
        frame.insert(frame.end(), message.begin(), message.end());
        std::size_t sent = 0;
        while (sent < frame.size()) {
            // MSG_NOSIGNAL turns a closed connection into an error return. SIGPIPE would end the
            // process before main has saved the image.
            const ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    // TCP keeps no message borders, so it gathers pieces until count bytes are there. False means
    // the message is incomplete and its contents are not to be used.
    bool ReadExactly(std::uint8_t* into, std::size_t count) {
        std::size_t got = 0;
        while (got < count) {
            // The wait covers both sources without a time limit, so a signal is noticed even while
            // vpcd is silent, also halfway through a message.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // Looked at before the socket, so a request to go wins over data that is already
            // waiting.
            if (fds[1].revents != 0)
                return false;
            // vpcd sends a message's length and its bytes apart; delayed acknowledgements
            // would cost each exchange some 40 ms. The kernel drops the flag again, so it is
            // set before every read.
            const int on = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            const ssize_t n = recv(fd_, into + got, count - got, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
};

// Answers vpcd until it goes, the card is taken off, or the card's options end it.
void Serve(Link& link, VirtualMifareCard& card, const Options& options, std::FILE* trace) {
    long apdus = 0;
    int savedWrites = 0;
    Bytes message;
    // A card left dead by its block 0 is not found at its next power-up: it goes.
    while (!card.Dead() && link.Receive(message)) {
        // A single byte is a command to the reader slot and not an APDU. It is not counted, traced
        // or delayed.
        if (message.size() == 1) {
            // 0x04 asks for the ATR and is the one control byte that gets an answer here.
            if (message[0] == 0x04 && !link.Send(card.Atr()))
                return;
            if (message[0] <= 0x02) // power off, power on, reset: none is answered
                card.PowerCycle();
            continue;
        }
        ++apdus;
        Bytes answer = card.Transmit(message);
        // Cuts the answer to its first byte, so a reader sees fewer than the two status bytes. The
        // card has already carried the command out, and the trace shows the shortened answer.
        if (apdus == options.shortResponseAt)
            answer.resize(1);
        if (trace) {
            std::fprintf(trace, "%s -> %s\n", Hex(message).c_str(), Hex(answer).c_str());
            std::fflush(trace);
        }
        // Saved before the answer is sent, so a test that sees a write succeed finds it in the
        // file.
        if (!options.save.empty() && card.WriteCount() != savedWrites) {
            SaveImage(options.save, card.Image());
            savedWrites = card.WriteCount();
        }
        if (options.answerDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.answerDelayMs));
        if (!link.Send(answer))
            return;
        // Comes after the answer to this APDU has gone out: with --pull-after-apdus 3 the third
        // command is still answered and the card then leaves.
        if (apdus == options.pullAfterApdus) {
            // Many readers answer 63 00 for a card that has just left the field, as for a
            // wrong key, before they notice it is gone.
            if (options.refuseWhenPulled && link.Receive(message))
                link.Send(message.size() == 1 ? Bytes{} : Bytes{0x63, 0x00});
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    std::string problem;
    auto card = VirtualMifareCard::FromImage(ReadImage(options.image), problem);
    if (!card)
        Die(options.image + ": " + problem);
    if (!options.atrHex.empty())
        card->OverrideAtr(ParseHex(options.atrHex));
    card->SetReselectAfterFailedAuth(options.reselectAfterFailedAuth);
    card->SetBlock0Writable(options.block0Writable);
    card->SetKeySlots(options.oneKeySlot ? 1 : 2);
    card->SetSevenByteUid(options.sevenByteUid);
    card->SetValueCommands(!options.noValueCommands);
    if (card->Dead())
        Die(options.image + ": block 0 has a wrong BCC, so no reader can select this card");

    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        Die(std::string("pipe: ") + std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    std::FILE* trace = nullptr;
    if (!options.trace.empty() && !(trace = std::fopen(options.trace.c_str(), "a")))
        Die("cannot open " + options.trace);

    {
        Link link(Connect(options.port));
        Serve(link, *card, options, trace);
    }
    if (trace)
        std::fclose(trace);
    if (!options.save.empty())
        SaveImage(options.save, card->Image());
    return 0;
}
