# Every outside library, found once. Debian 12 packages (scripts/deps); rcheevos
# comes unpacked from Debian 13's static package under the build tree.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia OpenGL OpenGLWidgets Test)
qt_standard_project_setup()
set(CMAKE_AUTOMOC ON)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(LibArchive REQUIRED)
find_package(SDL2 REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
# The C++ build: Lua errors unwind as exceptions, so destructors run.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4-c++)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_package(Boost 1.74 REQUIRED COMPONENTS context)
find_package(Qt6Keychain REQUIRED)

set(VC_RCHEEVOS_ROOT "${CMAKE_SOURCE_DIR}/build/deps/rcheevos/usr" CACHE PATH "Unpacked librcheevos-dev")
find_path(RCHEEVOS_INCLUDE_DIR rcheevos/rc_client.h PATHS ${VC_RCHEEVOS_ROOT}/include NO_DEFAULT_PATH)
find_library(RCHEEVOS_LIBRARY NAMES rcheevoslib.a PATHS ${VC_RCHEEVOS_ROOT}/lib/x86_64-linux-gnu NO_DEFAULT_PATH)
if(NOT RCHEEVOS_INCLUDE_DIR OR NOT RCHEEVOS_LIBRARY)
  message(FATAL_ERROR "rcheevos 11 not found under ${VC_RCHEEVOS_ROOT}; run scripts/deps")
endif()
add_library(rcheevos::rcheevos STATIC IMPORTED)
set_target_properties(rcheevos::rcheevos PROPERTIES
  IMPORTED_LOCATION ${RCHEEVOS_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${RCHEEVOS_INCLUDE_DIR})

if(VC_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
