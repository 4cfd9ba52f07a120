// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of vessaro-cli, each writing its result to `out`, its complaints to `err` and
// returning the exit code.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cards/dump.h"

namespace vessaro::cli {

struct Streams {
    std::ostream& out;
    std::ostream& err;
};

int Decode(const std::string& text, bool json, Streams io);

struct EncodeOptions {
    std::vector<std::string> triples; // four "C1C2C3", blocks 0 to 3
    std::optional<std::string> preset;
    std::optional<std::string> gpb; // two hex digits
};
int Encode(const EncodeOptions& options, Streams io);

struct TrailerOptions {
    std::optional<std::string> text;
    std::optional<std::string> preset;
    std::optional<std::string> keyA, keyB;
    bool force = false;
};
int Trailer(const TrailerOptions& options, Streams io);

int ListPresets(bool json, Streams io);

struct CheckOptions {
    bool json = false;
    std::optional<cards::DumpFormat> format; // told from the content when not given
};
// Reports the files in turn, each flushed to `io.out` once it is done.
int Check(const std::vector<std::string>& files, const CheckOptions& options, Streams io);

} // namespace vessaro::cli
