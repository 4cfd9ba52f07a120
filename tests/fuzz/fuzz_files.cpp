// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes through the layers a user's file passes on its way to the terminal: the
// file is read from disk as `vessaro-cli check` reads it and reported as text or JSON, and its
// start is taken as an access text for `decode` and `trailer`. What must hold for every input:
// the exit code is one the manual lists, everything printed is valid UTF-8, and every JSON line
// parses and names its file.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "cards/display_text.h"
#include "cli/commands.h"
#include "dump_input.h"
#include "require.h"

namespace {

using namespace vessaro;
using vessaro::fuzz::Require;

bool ValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = cards::Utf8SequenceAt(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// One file in memory for the whole run, rewritten for each input: the reader opens it by name
// as it opens any file, without a disk in the way.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("dump", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
        Require(fd_ >= 0, "a memory file");
    }
    const std::string& Path() const { return path_; }
    void Hold(std::string_view content) {
        Require(ftruncate(fd_, 0) == 0, "the file emptied");
        Require(pwrite(fd_, content.data(), content.size(), 0) ==
                    static_cast<ssize_t>(content.size()),
                "the file written");
    }

private:
    int fd_;
    std::string path_;
};

void CheckJsonLines(const std::string& out) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        Require(!json.is_discarded() && json.is_object() && json.contains("file"),
                "every JSON line is an object naming its file");
    }
}

void CheckFile(MemoryFile& file, std::string_view content, const cli::CheckOptions& options) {
    file.Hold(content);
    std::ostringstream out, err;
    const int code = cli::Check({file.Path()}, options, {out, err});
    Require(code == 0 || code == 1 || code == 2 || code == 65 || code == 66, "a listed exit code");
    Require(ValidUtf8(out.str()) && ValidUtf8(err.str()), "output is valid UTF-8");
    Require((code >= 65) == !err.str().empty(), "a failed file, and only one, says why");
    if (options.json)
        CheckJsonLines(out.str());
    else if (code >= 65)
        Require(out.str().empty(), "a failed file prints no report");
}

void CheckAccessCommands(std::string_view content) {
    const std::string text(content.substr(0, 64));
    std::ostringstream out, err;
    const int decoded = cli::Decode(text, false, {out, err});
    Require(decoded == 0 || decoded == 1 || decoded == 2 || decoded == 65, "decode's exit code");
    cli::TrailerOptions trailer;
    trailer.text = text;
    const int built = cli::Trailer(trailer, {out, err});
    Require(built == 0 || built == 2 || built == 65, "trailer's exit code");
    Require(ValidUtf8(out.str()) && ValidUtf8(err.str()), "commands print valid UTF-8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    if (size == 0)
        return 0;
    // The first byte chooses detection or one of the five readers, as for the dump harness,
    // and text or JSON output.
    cli::CheckOptions options;
    options.json = (data[0] / 6) % 2 == 1;
    options.format = fuzz::ChosenFormat(data[0]);
    const std::string_view content = fuzz::FileContent(data, size);
    CheckFile(file, content, options);
    CheckAccessCommands(content);
    return 0;
}
