// SPDX-License-Identifier: GPL-3.0-or-later
// What the system says when a file cannot be opened, read or written, in the program's words:
// the one table of errno texts every library and front end says them with (os/system_error.h
// tells a Windows error in the same errno values). A caller may put a
// reason in words of its own place first (a folder named, a descriptor that is standard
// output), never other words for the same code.
#pragma once

#include <string>

namespace vessaro::texts {

// The reason behind an errno value that means the same whether reading or writing: "文件名过长",
// "打开的文件过多", …; for a value the program has no words for, its number and the system's text.
std::string SystemErrorText(int error);

} // namespace vessaro::texts
