// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/library.h"

#include <windows.h>

#include "os/path.h"

namespace vessaro::os {

void* LoadLibraryNamed(const std::string& name, std::string& error) {
    // The system's folder only, never the current one, where anyone may have put a library of
    // that name.
    HMODULE library =
        LoadLibraryExW(PathFromUtf8(name).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (!library)
        error = "Windows error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* FunctionOf(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace vessaro::os
