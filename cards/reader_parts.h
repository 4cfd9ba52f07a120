// SPDX-License-Identifier: GPL-3.0-or-later
// What the dump readers share: lines with their numbers, hexadecimal digits, and errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/display_text.h"
#include "cards/dump_readers.h"
#include "rules/hex.h"

namespace vessaro::cards::detail {

struct Line {
    std::size_t number; // from 1
    std::string_view text;
};

// Every line, without its LF or CRLF.
std::vector<Line> SplitLines(std::string_view content);
// The lines that carry content: not blank, not a '#' comment; blanks and tabs trimmed.
std::vector<Line> ContentLines(std::string_view content);
std::string_view Trim(std::string_view text);

using vessaro::HexDigitValue;
bool IsHex(std::string_view text);

using cards::Quoted;

using texts::ReadText;
using texts::ReadTextParams;

ReadError LineError(std::size_t line, ReadText text, ReadTextParams params = {});
ReadError ByteError(std::size_t offset, ReadText text, ReadTextParams params = {});

// Parses 32 characters of hex digits where '-' marks an unknown digit; a byte with an unknown
// digit is unknown, and keeps the digit that is known. Returns false when a character is neither.
bool SetBlockFromDigits(Dump& dump, int block, std::string_view digits);

// The number of the last line, where a message about a missing ending points.
std::size_t LastLine(std::string_view content);

ReadResult ReadBin(std::string_view content);
ReadResult ReadEml(std::string_view content);
ReadResult ReadJson(std::string_view content);
ReadResult ReadMct(std::string_view content);
ReadResult ReadNfc(std::string_view content);

} // namespace vessaro::cards::detail
