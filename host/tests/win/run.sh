#!/bin/sh
# End-to-end tests of the Windows backend's Win32 half under wine on the Xvfb desktop, with the
# stand-in web view (the test build mirelo_standin of the cross tree), and of the shipped program
# itself with stand-ins for its WebView2 loader and DirectComposition (mirelo_exe_run). The wine
# prefixes are made and removed by the tests themselves (they must be started on their desktop);
# whatever a crashed run leaves is stopped here (host/tests/stop-run.sh).
#   host/tests/win/run.sh CROSS_BUILD_DIR
# MIRELO_WIN_TESTS names the test files to run instead of both.
set -eu
build=$(cd "${1:?usage: host/tests/win/run.sh CROSS_BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

cmake --build "$build" --target mirelo_standin mirelo_exe_run -j4

run="$root/build/win-e2e-run"
rm -rf "$run"
mkdir -p "$run" "$root/build/shots"
cleanup() {
  WINEPREFIX="$run/prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$run/exe-prefix" wineserver -k 2>/dev/null || true
  "$root/host/tests/stop-run.sh" "$run"
  rm -rf "$run/prefix" "$run/exe-prefix"
}
trap cleanup EXIT INT TERM

MIRELO_STANDIN="$build/tests/win/mirelo_standin.exe" MIRELO_EXE_RUN="$build/tests/win/standin_loader/run" \
  MIRELO_E2E_RUN="$run" node --test --test-concurrency=1 ${MIRELO_WIN_TESTS:-"$here/win.test.mjs" "$here/exe.test.mjs"} \
  2> "$run/stderr.log" \
  || { echo "--- standard error of the run:"; tail -n 40 "$run/stderr.log"; exit 1; }
