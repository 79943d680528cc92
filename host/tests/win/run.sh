#!/bin/sh
# End-to-end tests of the Windows backend's Win32 half under wine on the Xvfb desktop, with the
# stand-in web view (the test build mirelo_standin of the cross tree). The wine prefix is made
# and removed by the tests themselves (it must be started on their desktop); whatever a crashed
# run leaves is stopped here (host/tests/stop-run.sh).
#   host/tests/win/run.sh CROSS_BUILD_DIR
set -eu
build=$(cd "${1:?usage: host/tests/win/run.sh CROSS_BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

cmake --build "$build" --target mirelo_standin -j4

run="$root/build/win-e2e-run"
rm -rf "$run"
mkdir -p "$run" "$root/build/shots"
cleanup() {
  WINEPREFIX="$run/prefix" wineserver -k 2>/dev/null || true
  "$root/host/tests/stop-run.sh" "$run"
  rm -rf "$run/prefix"
}
trap cleanup EXIT INT TERM

MIRELO_STANDIN="$build/tests/win/mirelo_standin.exe" MIRELO_E2E_RUN="$run" \
  node --test --test-concurrency=1 "$here/win.test.mjs" 2> "$run/stderr.log" \
  || { echo "--- standard error of the run:"; tail -n 40 "$run/stderr.log"; exit 1; }
