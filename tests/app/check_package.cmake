# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package in a scratch folder and holds it against lintian: no errors, no
# warnings, and no hardening notes. Run with -DBUILD_DIR=… -DSCRATCH=… -DSUPPRESSED=…
find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message("SKIPPED: lintian is not installed (scripts/bootstrap.sh --ci installs it)")
    return()
endif()
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}"
                RESULT_VARIABLE packed OUTPUT_VARIABLE said ERROR_VARIABLE said)
file(GLOB package "${SCRATCH}/vessaro_*.deb")
if(NOT packed EQUAL 0 OR NOT package)
    message(FATAL_ERROR "cpack failed: ${said}")
endif()
# The reader libraries (PC/SC, libnfc), loaded at run time, are named; the service PC/SC talks to
# is recommended.
execute_process(COMMAND dpkg-deb --field "${package}" Depends Recommends OUTPUT_VARIABLE fields)
if(NOT fields MATCHES "Depends:[^\n]*libpcsclite1" OR NOT fields MATCHES "Depends:[^\n]*libnfc6"
   OR NOT fields MATCHES "Recommends: pcscd")
    message(FATAL_ERROR
            "the package should depend on libpcsclite1 and libnfc6 and recommend pcscd:\n${fields}")
endif()
execute_process(COMMAND "${LINTIAN}" --pedantic --info --fail-on error,warning
                        --suppress-tags-from-file "${SUPPRESSED}" "${package}"
                RESULT_VARIABLE clean OUTPUT_VARIABLE tags ERROR_VARIABLE lintian_said)
message("${tags}")
if(NOT clean EQUAL 0 OR tags MATCHES "hardening-|^[EW]: |\n[EW]: ")
    message(FATAL_ERROR "lintian: ${tags}${lintian_said}")
endif()
