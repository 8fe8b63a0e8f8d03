# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread and Qt need). Used for Qt itself and for Vorlet;
# scripts/windows passes it. VORLET_QT_WIN64, when given, is the Qt for
# Windows to build against; the host's Qt supplies moc, rcc and uic.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${MINGW_TRIPLET}-strip CACHE FILEPATH "")

# Libraries and headers come from the target's side only, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
if(VORLET_QT_WIN64)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VORLET_QT_WIN64})
  list(APPEND CMAKE_PREFIX_PATH ${VORLET_QT_WIN64})
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing of the host's pkg-config.
set(ENV{PKG_CONFIG_LIBDIR} "")
set(ENV{PKG_CONFIG_PATH} "")
