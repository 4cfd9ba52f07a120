// SPDX-License-Identifier: GPL-3.0-or-later
// A file that records grow at the end of, each one on the disk before the next is taken on (a
// log): opened once, appended to whole, flushed after each record.
#pragma once

#include <string>
#include <string_view>

namespace vessaro::os {

// A descriptor of the file, created (0666 less the umask) when missing; -1 with errno's value in
// `error` otherwise.
int OpenForAppending(const std::string& path, int& error);
// Appends every byte and makes them durable: 0, or errno's value of what failed.
int AppendDurably(int fd, std::string_view bytes);
// Whether the file has bytes written that did not reach the disk is the caller's concern.
void CloseAppended(int fd);
// Whether something of that name exists (a file, a folder, a link to one).
bool Exists(const std::string& path);

} // namespace vessaro::os
