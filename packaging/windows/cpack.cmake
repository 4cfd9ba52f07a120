# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer and zip, in build-windows: cpack -G NSIS -> vessaro-VERSION-win64-setup.exe
# (the two programs, the Qt and mingw run-time DLLs, a Start-menu entry, an uninstaller, and
# opening .mct .mfd .eml .nfc files in Vessaro when asked for, which it is not by default);
# cpack -G ZIP -> vessaro-VERSION-win64.zip, the same files to run from any folder.
get_filename_component(qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(compiler_runtime "${libstdcxx}" DIRECTORY)

install(FILES ${qt_prefix}/bin/Qt6Core.dll ${qt_prefix}/bin/Qt6Gui.dll
              ${qt_prefix}/bin/Qt6Widgets.dll
              ${compiler_runtime}/libstdc++-6.dll ${compiler_runtime}/libgcc_s_seh-1.dll
              ${compiler_runtime}/libssp-0.dll /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll
        DESTINATION .)
install(FILES ${qt_prefix}/plugins/platforms/qwindows.dll DESTINATION plugins/platforms)
install(FILES ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION plugins/styles)
# Qt's own texts in Chinese (the standard dialogs' buttons), from the build machine's Qt.
if(EXISTS /usr/share/qt6/translations/qtbase_zh_CN.qm)
    install(FILES /usr/share/qt6/translations/qtbase_zh_CN.qm DESTINATION translations)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt.conf DESTINATION .)
# The copied DLLs without their symbols (install --strip strips only the project's programs).
install(CODE "
    file(GLOB_RECURSE libraries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \${libraries})
")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME vessaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vessaro developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "access bits of M1 (MIFARE Classic) cards and their dumps")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vessaro)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vessaro)
set(CPACK_PACKAGE_FILE_NAME vessaro-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# The Start-menu entry.
set(CPACK_PACKAGE_EXECUTABLES vessaro Vessaro)
set(CPACK_NSIS_DISPLAY_NAME Vessaro)
set(CPACK_NSIS_PACKAGE_NAME Vessaro)
set(CPACK_NSIS_INSTALLED_ICON_NAME vessaro.exe)
set(CPACK_NSIS_URL_INFO_ABOUT "https://vessaro.org")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# A 64-bit installer for 64-bit programs, into the 64-bit Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# Opening dumps in Vessaro, only when the user says yes (a silent install does not).
set(extensions mct mfd eml nfc)
set(associate "")
set(dissociate "")
foreach(extension ${extensions})
    string(APPEND associate "  WriteRegStr HKLM 'Software\\\\Classes\\\\.${extension}' '' 'Vessaro.Dump'\n")
    string(APPEND dissociate "  ReadRegStr $0 HKLM 'Software\\\\Classes\\\\.${extension}' ''\n"
           "  StrCmp $0 'Vessaro.Dump' 0 +2\n"
           "  DeleteRegKey HKLM 'Software\\\\Classes\\\\.${extension}'\n")
endforeach()
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  MessageBox MB_YESNO|MB_DEFBUTTON2 '用 Vessaro 打开 .mct、.mfd、.eml 和 .nfc 卡片数据文件？' /SD IDNO IDNO vessaro_no_associations
  WriteRegStr HKLM 'Software\\\\Classes\\\\Vessaro.Dump' '' 'Vessaro 卡片数据'
  WriteRegStr HKLM 'Software\\\\Classes\\\\Vessaro.Dump\\\\DefaultIcon' '' '$INSTDIR\\\\vessaro.exe,0'
  WriteRegStr HKLM 'Software\\\\Classes\\\\Vessaro.Dump\\\\shell\\\\open\\\\command' '' '\\\"$INSTDIR\\\\vessaro.exe\\\" \\\"%1\\\"'
${associate}  vessaro_no_associations:
")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
${dissociate}  DeleteRegKey HKLM 'Software\\\\Classes\\\\Vessaro.Dump'
")
# The installer's own name says what it is.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generator.cmake)
set(CPACK_GENERATOR NSIS ZIP)
include(CPack)
