# SPDX-License-Identifier: GPL-3.0-or-later
# Validates the installed AppStream metadata, and that the desktop entry it launches is there
# under the id's name (the install test validates the entry itself). Run with -DPREFIX=… of
# an install made by the install test.
find_program(APPSTREAMCLI appstreamcli)
if(NOT APPSTREAMCLI)
    message("SKIPPED: appstreamcli is not installed (scripts/bootstrap.sh --ci installs it)")
    return()
endif()
set(metainfo "${PREFIX}/share/metainfo/org.vessaro.Vessaro.metainfo.xml")
set(desktop "${PREFIX}/share/applications/org.vessaro.Vessaro.desktop")
foreach(file "${metainfo}" "${desktop}")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "missing after install: ${file}")
    endif()
endforeach()
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --explain "${metainfo}"
                RESULT_VARIABLE valid OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT valid EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${said}")
endif()
message(STATUS "metadata valid")
