# What the Windows build takes from source because MinGW-w64 has no packages of it. Every path
# is set by scripts/build-win.sh; the defaults are where scripts/deps.sh puts things.
enable_language(C RC)

# The page-file generator is a build-time tool: it runs here, on Linux, so the cross build takes
# a native one built beforehand instead of building its own.
set(MIRELO_PAGEGEN "" CACHE FILEPATH "The native page-file generator (pagegen)")
if(NOT EXISTS "${MIRELO_PAGEGEN}")
  message(FATAL_ERROR "MIRELO_PAGEGEN must name a native pagegen (scripts/build-win.sh builds one)")
endif()

# Brotli's decoder from Debian's source package (the program only ever decompresses).
set(MIRELO_BROTLI_SOURCE "" CACHE PATH "Brotli's source tree")
if(NOT EXISTS "${MIRELO_BROTLI_SOURCE}/c/dec/decode.c")
  message(FATAL_ERROR "MIRELO_BROTLI_SOURCE must name Brotli's source tree (scripts/deps.sh fetches it)")
endif()
file(GLOB BROTLI_DEC_SOURCES ${MIRELO_BROTLI_SOURCE}/c/common/*.c ${MIRELO_BROTLI_SOURCE}/c/dec/*.c)
add_library(brotli STATIC ${BROTLI_DEC_SOURCES})
target_include_directories(brotli SYSTEM PUBLIC ${MIRELO_BROTLI_SOURCE}/c/include)
target_compile_options(brotli PRIVATE -w)

# nlohmann/json is header-only and the same on every platform: the Linux package's headers serve,
# copied so that the cross compiler never sees the rest of the Linux system's include folder.
find_path(NLOHMANN_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${NLOHMANN_JSON_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/json-include)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/json-include)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# GoogleTest from the sources Debian's googletest package installs.
if(BUILD_TESTING)
  set(MIRELO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MIRELO_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
endif()
