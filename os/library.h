// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library loaded while the program runs, for what is needed only now and then.
#pragma once

#include <string>

namespace vessaro::os {

// The library by its file name, or nullptr; `error` then says why in the system's words. It
// stays loaded until the program ends.
void* LoadLibraryNamed(const std::string& name, std::string& error);
// The address of a function of it, or nullptr.
void* FunctionOf(void* library, const char* name);

} // namespace vessaro::os
