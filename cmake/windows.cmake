# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows build takes in place of the Linux packages' CMake files.
#
# nlohmann-json, CLI11 and toml++ are header-only: the build machine's copies serve the cross
# build as well. Only their own folders are made visible (through links in the build folder),
# never /usr/include itself, whose C library headers are the wrong platform's.
set(header_only ${PROJECT_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only})
foreach(folder nlohmann CLI toml++)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: scripts/bootstrap.sh installs it")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${header_only}/${folder} SYMBOLIC)
endforeach()
foreach(target nlohmann_json::nlohmann_json CLI11::CLI11 tomlplusplus::tomlplusplus)
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${header_only}
                                               INTERFACE_INCLUDE_DIRECTORIES ${header_only})
endforeach()
# toml++ as a header-only library, as the Debian package's CMake file sets it up.
set_property(TARGET tomlplusplus::tomlplusplus PROPERTY INTERFACE_COMPILE_DEFINITIONS
                                                        TOML_HEADER_ONLY=1)

# PC/SC is the system's smart-card service, winscard.dll, whose import library comes with
# mingw-w64.
add_library(PkgConfig::PCSC INTERFACE IMPORTED)
set_property(TARGET PkgConfig::PCSC PROPERTY INTERFACE_LINK_LIBRARIES winscard)
# libnfc is left out: it reaches its devices through libusb and its serial drivers, none of which
# Debian builds for mingw. Its devices are refused by name (reader/libnfc_absent.cpp).
