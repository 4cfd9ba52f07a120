// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into vessaro-cli, this makes every library whose file name holds the text of
// VESSARO_UNLOADABLE ("libcrypto", "libnfc") impossible to load, as on a machine without it:
// every other library loads as usual.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
    const char* refused = std::getenv("VESSARO_UNLOADABLE");
    if (file && refused && *refused && std::strstr(file, refused))
        return nullptr;
    return real(file, mode);
}
