#!/bin/sh
# Builds the Windows program on Linux with MinGW-w64, in two stages: the page-file generator
# natively (it runs during the build), then the program cross-built with it.
#   scripts/build-win.sh         build/win/mirelo.exe, stripped, with WebView2Loader.dll and the
#                                WebView2 SDK's LICENSE.txt beside it, and its symbols in
#                                build/win/mirelo.exe.debug (kept for crash reports, not shipped)
#   scripts/build-win.sh tests   the same tree's unit tests and stand-in builds too (scripts/test.sh)
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
[ -x scripts/webview2-sdk.sh ] && scripts/webview2-sdk.sh
# As many compile jobs as processors, unless CMake's own CMAKE_BUILD_PARALLEL_LEVEL says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Stage 1: the generator, in the run command's native tree (no tests needed there), unless
# MIRELO_PAGEGEN names one already built (the test command's native tree has one).
pagegen=${MIRELO_PAGEGEN:-}
if [ -z "$pagegen" ]; then
  cmake -S host -B build/app -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build build/app --target pagegen
  pagegen="$PWD/build/app/tools/pagegen"
fi

# Stage 2: the cross build.
brotli=$(ls -d "$PWD"/build/deps/brotli-*/ | head -n 1)
cmake -S host -B build/win-cross -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/host/cmake/mingw-w64.cmake" \
  -DMIRELO_PAGEGEN="$pagegen" -DMIRELO_BROTLI_SOURCE="$brotli" >/dev/null
if [ "${1:-}" = tests ]; then
  cmake --build build/win-cross --target all mirelo_standin mirelo_exe_run
else
  cmake --build build/win-cross --target mirelo
fi

if [ -f build/win-cross/src/mirelo.exe ]; then
  mkdir -p build/win
  cp build/win-cross/src/WebView2Loader.dll build/win-cross/src/LICENSE.txt build/win/
  # The program ships without symbols or debug sections (MinGW's static libraries bring theirs);
  # they stay beside it in mirelo.exe.debug, which the stripped program names (with its CRC) in a
  # .gnu_debuglink section, where a debugger looks for them when a crash report comes in.
  objcopy=x86_64-w64-mingw32-objcopy
  (cd build/win-cross/src && $objcopy --only-keep-debug mirelo.exe mirelo.exe.debug &&
    $objcopy --strip-all --add-gnu-debuglink=mirelo.exe.debug mirelo.exe mirelo-stripped.exe)
  mv build/win-cross/src/mirelo.exe.debug build/win/
  mv build/win-cross/src/mirelo-stripped.exe build/win/mirelo.exe
  if x86_64-w64-mingw32-objdump -h build/win/mirelo.exe | grep -q ' \.debug_' ||
    ! x86_64-w64-mingw32-objdump -h build/win/mirelo.exe | grep -q ' \.gnu_debuglink'; then
    echo "build/win/mirelo.exe still carries debug sections or names no debug file" >&2
    exit 1
  fi
  echo "built build/win/mirelo.exe ($(stat -c %s build/win/mirelo.exe) bytes; symbols in" \
    "build/win/mirelo.exe.debug, $(stat -c %s build/win/mirelo.exe.debug) bytes)"
fi
