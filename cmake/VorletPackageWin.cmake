# The Windows program's resources, what it ships beside it, and its packages
# (scripts/package --windows): an NSIS installer and a zip to run from any
# folder, both build-win64/vorlet-<version>-win64.*.
set(gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gen}/icons ${gen}/dlls)

# The icon, from the window's own pictures, made by the Windows iconexport
# under the emulator (Wine).
set(VORLET_ICO ${gen}/icons/vorlet.ico)
add_custom_command(OUTPUT ${VORLET_ICO}
  COMMAND iconexport ${gen}/icons
  DEPENDS iconexport
  VERBATIM)
configure_file(app/vorlet_win.rc.in ${gen}/vorlet.rc @ONLY)
add_custom_target(vorlet_icon DEPENDS ${VORLET_ICO})
add_dependencies(vorlet vorlet_icon)
set_source_files_properties(${gen}/vorlet.rc TARGET_DIRECTORY vorlet PROPERTIES OBJECT_DEPENDS ${VORLET_ICO})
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
install(FILES README.md DESTINATION . RENAME README.txt)
install(FILES packaging/copyright DESTINATION . RENAME COPYRIGHT.txt)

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
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright)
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
# The installed copy keeps the user's files in %LOCALAPPDATA%\Vorlet, also
# where Program Files is writable: the marker tells it that it was
# installed. The uninstaller takes the marker and leaves the user's files.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "FileOpen $0 '$INSTDIR\\\\vorlet.installed' w\n  FileClose $0")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Delete '$INSTDIR\\\\vorlet.installed'")
include(CPack)
