// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into vessaro-cli, this makes libcrypto impossible to load, as on a machine without
// it: every other library loads as usual.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strstr(file, "libcrypto"))
        return nullptr;
    return real(file, mode);
}
