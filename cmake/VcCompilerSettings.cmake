# Compiler cache, warnings and sanitizers shared by every target.

find_program(VC_CCACHE ccache)
if(VC_CCACHE)
  # Paths relative to the source tree, and the build folder left out of the
  # hash of debug builds, so that another clone of it (CI's) hits the same
  # cache entries.
  set(VC_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${VC_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${VC_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VC_CCACHE_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)
if(VC_WERROR)
  add_compile_options(-Werror)
endif()

if(VC_SANITIZE)
  set(VC_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${VC_SANITIZER_FLAGS} -O1)
  add_link_options(${VC_SANITIZER_FLAGS})
endif()
