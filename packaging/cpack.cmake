# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: cd build && cpack -G DEB.
set(CPACK_PACKAGE_NAME vessaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vessaro developers")
set(CPACK_PACKAGE_CONTACT "Vessaro developers <developers@vessaro.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vessaro.org")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "access bits of M1 (MIFARE Classic) cards and their dumps")
# CPack indents the lines and marks the empty ones as paragraph breaks.
set(CPACK_PACKAGE_DESCRIPTION [=[Each sector trailer of an M1 (MIFARE Classic) card holds four access bytes.
Vessaro lets you pick the access bits of a sector's four blocks, or the
access conditions they grant, keeps both sides in step and turns the bits
into the eight-digit access text of the trailer and back. It warns before
a text that would block the sector and says what a configuration locks.

The command-line companion vessaro-cli decodes and encodes access texts,
composes whole trailers and checks every sector of a card dump (raw binary,
emulator text, reader JSON, phone-app text or tag file) before it is
written, with a JSON report and exit codes for scripts. Through any PC/SC
contactless reader it reads cards into dumps with the public default keys,
and writes trailers and dumps to cards, refusing what would block a
sector and verifying every block it writes.

The interface is in Simplified Chinese.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binaries; what they load at run time by name is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libssl3 for libcrypto, which issuing loads when it first needs it, and libpcsclite1 and libnfc6,
# which the readers load when first asked for, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libssl3, libpcsclite1, libnfc6, qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk")
# Card readers are reached through the PC/SC service; the tool runs without it for files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pcscd")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
