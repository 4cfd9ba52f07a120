// SPDX-License-Identifier: GPL-3.0-or-later
#include "os/library.h"

#include <dlfcn.h>

namespace vessaro::os {

void* LoadLibraryNamed(const std::string& name, std::string& error) {
    void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        error = why ? why : "unknown error";
    }
    return library;
}

void* FunctionOf(void* library, const char* name) {
    return ::dlsym(library, name);
}

} // namespace vessaro::os
