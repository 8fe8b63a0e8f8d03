# The Windows build's programs run here under Wine: tests through ctest, and
# the tools the build itself runs (the icon). CMAKE_CROSSCOMPILING_EMULATOR
# is a small wrapper around wine that puts Qt's and the toolchain's DLLs on
# the path and hands QT_* variables on.
find_program(WINE_PROGRAM wine REQUIRED)
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(gcc_dlls ${libstdcxx} DIRECTORY)
set(VORLET_WINEPATH)
foreach(dir ${qt_bin} ${gcc_dlls} /usr/${MINGW_TRIPLET}/lib)
  string(REPLACE "/" "\\\\" windir "Z:${dir}")
  list(APPEND VORLET_WINEPATH "${windir}")
endforeach()
string(JOIN ";" VORLET_WINEPATH ${VORLET_WINEPATH})
set(VORLET_WINEPREFIX "$ENV{HOME}/.cache/vorlet/wine64" CACHE PATH "The Wine prefix the Windows build runs in")
configure_file(cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Tests on Windows' own platform run on a display of their own, in a prefix
# of this build's own (wine-display).
find_program(XVFB_PROGRAM Xvfb REQUIRED)
find_program(FLOCK_PROGRAM flock REQUIRED)
set(VORLET_WINE_DISPLAY_PREFIX "${CMAKE_BINARY_DIR}/wine64-display" CACHE PATH
  "The Wine prefix the Windows build's tests on a display run in")
set(VORLET_WINE_DISPLAY ${CMAKE_BINARY_DIR}/wine-display)
configure_file(cmake/wine-display.sh.in ${VORLET_WINE_DISPLAY} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
