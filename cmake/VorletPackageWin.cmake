# The Windows program's resources, what it ships beside it, and its packages
# (scripts/package --windows): an NSIS installer and a zip to run from any
# folder, both build-win64/vorlet-<version>-win64.*.
set(gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gen}/icons ${gen}/dlls)

# windows_text(SOURCE TARGET [CONFIGURE] [BOM]): a text file as Notepad
# reads it: CRLF line ends, and a byte order mark before UTF-8 that is not
# plain ASCII. CONFIGURE fills in its @VARIABLES@.
function(windows_text source target)
  cmake_parse_arguments(ARG "CONFIGURE;BOM" "" "" ${ARGN})
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  if(ARG_CONFIGURE)
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(bom "")
  if(ARG_BOM)
    string(ASCII 239 187 191 bom)
  endif()
  file(WRITE ${target} "${bom}${text}")
endfunction()

# The icon, from the window's own pictures, made by the Windows iconexport
# under the emulator (Wine).
set(VORLET_ICO ${gen}/icons/vorlet.ico)
add_custom_command(OUTPUT ${VORLET_ICO}
  COMMAND iconexport ${gen}/icons
  DEPENDS iconexport
  VERBATIM)
set(VORLET_MANIFEST ${gen}/vorlet.manifest)
configure_file(packaging/windows/vorlet.manifest.in ${VORLET_MANIFEST} @ONLY)
configure_file(app/vorlet_win.rc.in ${gen}/vorlet.rc @ONLY)
add_custom_target(vorlet_icon DEPENDS ${VORLET_ICO})
add_dependencies(vorlet vorlet_icon)
set_source_files_properties(${gen}/vorlet.rc TARGET_DIRECTORY vorlet PROPERTIES
  OBJECT_DEPENDS "${VORLET_ICO};${VORLET_MANIFEST}")
target_sources(vorlet PRIVATE ${gen}/vorlet.rc)
# A window program: no console opens beside it.
set_target_properties(vorlet PROPERTIES WIN32_EXECUTABLE ON)

# What vorlet.exe loads, and nothing else (checked under Wine with
# WINEDEBUG=+loaddll): Qt's four libraries, the platform and style plugins,
# and the compiler's runtime. Stripped copies go into the packages.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
get_filename_component(qt_root ${qt_bin} DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(libwinpthread libwinpthread-1.dll PATHS /usr/${MINGW_TRIPLET}/lib NO_DEFAULT_PATH REQUIRED)
set(shipped
  "${qt_bin}/Qt6Core.dll|."
  "${qt_bin}/Qt6Gui.dll|."
  "${qt_bin}/Qt6Widgets.dll|."
  "${qt_bin}/Qt6Network.dll|."
  "${libstdcxx}|."
  "${libgcc}|."
  "${libwinpthread}|."
  "${qt_root}/plugins/platforms/qwindows.dll|platforms"
  "${qt_root}/plugins/styles/qwindowsvistastyle.dll|styles")
set(stripped)
foreach(entry ${shipped})
  string(REPLACE "|" ";" parts ${entry})
  list(GET parts 0 source)
  list(GET parts 1 folder)
  get_filename_component(name ${source} NAME)
  set(target ${gen}/dlls/${folder}/${name})
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/dlls/${folder}
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${target} ${source}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND stripped ${target})
  install(FILES ${target} DESTINATION ${folder})
endforeach()
add_custom_target(vorlet_packaging ALL DEPENDS ${stripped})

install(TARGETS vorlet RUNTIME DESTINATION .)

# What a Windows user reads: the read-me, the program's copyright, and
# beside Qt's DLLs Qt's licence (the LGPL 3 and the GPL 3 it builds on) and
# where its source is, as the LGPL asks of a program that ships them.
# scripts/windows gives the Debian version and the configure line of the Qt
# it builds.
if(NOT VORLET_QT_DEBIAN_VERSION OR NOT VORLET_QT_CONFIGURE)
  message(FATAL_ERROR "VORLET_QT_DEBIAN_VERSION and VORLET_QT_CONFIGURE say which Qt is shipped; "
    "scripts/windows gives them")
endif()
set(VORLET_QT_VERSION ${Qt6Core_VERSION})
string(REPLACE "+" "%2B" VORLET_QT_DEBIAN_VERSION_URL ${VORLET_QT_DEBIAN_VERSION})
find_file(lgpl3 LGPL-3 PATHS /usr/share/common-licenses NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(gpl3 GPL-3 PATHS /usr/share/common-licenses NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
windows_text(packaging/windows/README.txt ${gen}/README.txt CONFIGURE BOM)
windows_text(packaging/copyright ${gen}/COPYRIGHT.txt)
windows_text(${lgpl3} ${gen}/Qt-LGPL-3.txt)
windows_text(${gpl3} ${gen}/Qt-GPL-3.txt)
windows_text(packaging/windows/Qt-source.txt.in ${gen}/Qt-source.txt CONFIGURE BOM)
install(FILES ${gen}/README.txt ${gen}/COPYRIGHT.txt ${gen}/Qt-LGPL-3.txt ${gen}/Qt-GPL-3.txt ${gen}/Qt-source.txt
  DESTINATION .)

# makensis builds a 32-bit installer unless told otherwise, and Wine without
# its 32-bit part cannot start one.
file(WRITE ${gen}/makensis-amd64 "#!/bin/sh\nexec makensis -XTarget\\ amd64-unicode \"$@\"\n")
file(CHMOD ${gen}/makensis-amd64 PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME vorlet)
set(CPACK_PACKAGE_VENDOR "Vorlet developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vorlet-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vorlet)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vorlet)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text chat for up to four people on a local network")
set(CPACK_PACKAGE_EXECUTABLES vorlet Vorlet)
set(CPACK_STRIP_FILES ON)
# The project's own copy of the NSIS template, in Japanese.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
# No page asks the user to agree to a licence: Vorlet states none yet, and
# Qt's LGPL asks for no agreement.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_EXECUTABLE ${gen}/makensis-amd64)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_DISPLAY_NAME Vorlet)
set(CPACK_NSIS_PACKAGE_NAME Vorlet)
set(CPACK_NSIS_MUI_ICON ${VORLET_ICO})
set(CPACK_NSIS_MUI_UNIICON ${VORLET_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME vorlet.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The install marker, the Settings entry's values as DWORDs and the firewall
# rule, and at uninstall the marker and the rule again.
set(VORLET_FIREWALL_RULE Vorlet)
foreach(part install uninstall)
  windows_text(packaging/windows/${part}.nsh.in ${gen}/${part}.nsh CONFIGURE BOM)
endforeach()
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include '${gen}/install.nsh'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!include '${gen}/uninstall.nsh'")
include(CPack)
