# The Windows build's installer, kelvo_hex-<version>-windows-x64-setup.exe:
# CPack's NSIS generator over the same bundle component as the zip
# (cpack -G NSIS; scripts/package windows). It installs the zip's files into
# "C:\Program Files\Kelvo Hex" (or the folder of /D=), a Start-menu shortcut
# to bin\kelvo_hex.exe, an uninstaller and the entry of "Apps and features";
# one built for another version uninstalls the earlier one first.
# tests/targets/windows/installer.sh runs the whole cycle under Wine.
#
# Included before include(CPack); the per-generator settings, read when cpack
# runs, are in windows-installer-cpack.cmake.

# What Windows shows as the publisher: the maintainers of the Debian package.
set(CPACK_PACKAGE_VENDOR "Seed 67871588 maintainers")
set(kelvo_installer_name "Kelvo Hex")
# The Uninstall key's name carries no version, so that a later installer
# finds the earlier one.
set(kelvo_installer_key ${PROJECT_NAME})

# Quotes and backslashes in the values reach the NSIS script as written.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/windows-installer-cpack.cmake)

set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${kelvo_installer_name})
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${kelvo_installer_key})
set(CPACK_NSIS_PACKAGE_NAME ${kelvo_installer_name})
set(CPACK_NSIS_DISPLAY_NAME ${kelvo_installer_name})
# Start-menu entry "Kelvo Hex" for bin\kelvo_hex.exe (CPack adds Uninstall).
set(CPACK_PACKAGE_EXECUTABLES kelvo_hex ${kelvo_installer_name})
set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/kelvo_hex.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/windows/kelvo_hex.ico)
# "Apps and features" shows the exe's own icon.
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\kelvo_hex.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)

# NSIS builds a 32-bit installer unless told otherwise, and Wine without its
# 32-bit half cannot run one (yet says 0). The version resource comes from
# ${VERSION}, which CPack's script defines from CPACK_PACKAGE_VERSION.
# SetDateSave off: no file's time goes into the installer (the installed
# files take the install's), as CPack writes one of them (its page's .ini)
# while it packs, after the staged files got the changelog's time.
# InstallDirRegKey: a later installer, given no /D=, installs where the
# earlier one did, so that it replaces it rather than adding a second copy.
set(CPACK_NSIS_DEFINES "
  Target amd64-unicode
  SetDateSave off
  !include FileFunc.nsh
  !define KELVO_UNINSTALL_KEY \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${kelvo_installer_key}\"
  !define KELVO_VENDOR_KEY \"Software\\${CPACK_PACKAGE_VENDOR}\"
  InstallDirRegKey HKLM \"\${KELVO_VENDOR_KEY}\\${kelvo_installer_key}\" \"\"
  VIProductVersion \"\${VERSION}.0\"
  VIFileVersion \"\${VERSION}.0\"
  VIAddVersionKey /LANG=1033 ProductName \"${kelvo_installer_name}\"
  VIAddVersionKey /LANG=1033 ProductVersion \"\${VERSION}\"
  VIAddVersionKey /LANG=1033 FileVersion \"\${VERSION}\"
  VIAddVersionKey /LANG=1033 FileDescription \"${kelvo_installer_name} \${VERSION} Setup\"
  VIAddVersionKey /LANG=1033 CompanyName \"${CPACK_PACKAGE_VENDOR}\"
  VIAddVersionKey /LANG=1033 LegalCopyright \"Copyright 2026 ${CPACK_PACKAGE_VENDOR}\"
  VIAddVersionKey /LANG=1033 OriginalFilename \"${PROJECT_NAME}-\${VERSION}-windows-x64-setup.exe\"
  Function un.onUninstSuccess
    DeleteRegKey /ifempty SHCTX \"\${KELVO_VENDOR_KEY}\"
  FunctionEnd")
# The size "Apps and features" shows, in KiB: CPack writes none.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  \${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  IntFmt $0 \"0x%08X\" $0
  WriteRegDWORD SHCTX \"\${KELVO_UNINSTALL_KEY}\" \"EstimatedSize\" \"$0\"")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegValue SHCTX \"\${KELVO_UNINSTALL_KEY}\" \"EstimatedSize\"")
