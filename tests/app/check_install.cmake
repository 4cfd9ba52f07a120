# SPDX-License-Identifier: GPL-3.0-or-later
# Installs into a fresh prefix and checks that the files land where a desktop looks for them.
# Run with -DBUILD_DIR=… -DPREFIX=…
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()

set(expected bin/vessaro bin/vessaro-cli share/applications/org.vessaro.Vessaro.desktop
             share/man/man1/vessaro.1.gz share/man/man1/vessaro-cli.1.gz)
foreach(size 16 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vessaro.png)
endforeach()
foreach(file IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "missing after install: ${file}")
    endif()
endforeach()

execute_process(COMMAND desktop-file-validate "${PREFIX}/share/applications/org.vessaro.Vessaro.desktop"
                RESULT_VARIABLE valid OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT valid EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${said}")
endif()
message(STATUS "installed ${expected}")
