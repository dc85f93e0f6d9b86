# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QR_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QR_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QR_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# The cross pkg-config only knows the target's libraries, so a Linux
# library is never picked up by mistake.
set(PKG_CONFIG_EXECUTABLE ${QR_MINGW_TRIPLET}-pkg-config CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
