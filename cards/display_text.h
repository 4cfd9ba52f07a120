// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside the program (a file's content, a file name, an argument) as a message shows
// it: always valid UTF-8, never a control character, and never so long that it buries the
// message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vessaro::cards {

// At most `maxChars` characters of the text, cut at a character boundary with "…" where it was
// cut; control characters and bytes that are not UTF-8 as \xNN.
std::string Excerpt(std::string_view text, std::size_t maxChars);

// The excerpt between “ and ”: at most `maxChars` characters, cut at a character boundary with
// "…" where it was cut; control characters and bytes that are not UTF-8 as \xNN.
std::string Quoted(std::string_view text, std::size_t maxChars = 40);

// A file name as messages and JSON show it. Control characters and bytes that are not UTF-8
// are written as \xNN and a backslash as \\, so that two names never look the same; a plain
// name is shown as it is.
std::string EscapedName(std::string_view name);

// The length of the UTF-8 sequence at `at` (1 to 4), or 0 when the bytes there are not one.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at);

} // namespace vessaro::cards
