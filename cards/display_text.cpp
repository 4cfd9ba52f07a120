// SPDX-License-Identifier: GPL-3.0-or-later
#include "cards/display_text.h"

namespace vessaro::cards {
namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// The code point of a valid sequence of `length` bytes at `at`.
char32_t CodePoint(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1)
        return lead;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return code;
}

void AppendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// Appends one character (or one stray byte, escaped) from `at`; returns the bytes taken.
std::size_t AppendShown(std::string& out, std::string_view text, std::size_t at,
                        bool escapeBackslash) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) {
        AppendByteEscape(out, static_cast<unsigned char>(text[at]));
        return 1;
    }
    const char32_t code = CodePoint(text, at, length);
    if (IsControl(code)) {
        if (code < 0x80) {
            AppendByteEscape(out, static_cast<unsigned char>(code));
        } else {
            for (std::size_t i = 0; i < length; ++i)
                AppendByteEscape(out, static_cast<unsigned char>(text[at + i]));
        }
    } else if (escapeBackslash && code == '\\') {
        out += "\\\\";
    } else {
        out.append(text.substr(at, length));
    }
    return length;
}

} // namespace

std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i])))
            return 0;
    }
    const char32_t code = CodePoint(text, at, length);
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::string Excerpt(std::string_view text, std::size_t maxChars) {
    std::string shown;
    std::size_t at = 0;
    for (std::size_t chars = 0; at < text.size() && chars < maxChars; ++chars)
        at += AppendShown(shown, text, at, false);
    if (at < text.size())
        shown += "…";
    return shown;
}

std::string Quoted(std::string_view text, std::size_t maxChars) {
    return "“" + Excerpt(text, maxChars) + "”";
}

std::string EscapedName(std::string_view name) {
    // On Windows a backslash separates folders and is never part of a name, so a path shows as
    // the user typed it; elsewhere it is escaped, so that no name looks like an escape.
#ifdef _WIN32
    constexpr bool kEscapeBackslash = false;
#else
    constexpr bool kEscapeBackslash = true;
#endif
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t at = 0; at < name.size();)
        at += AppendShown(shown, name, at, kEscapeBackslash);
    return shown;
}

} // namespace vessaro::cards
