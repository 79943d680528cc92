#!/bin/sh
# End-to-end tests of the Windows backend's Win32 half under wine on the Xvfb desktop, with the
# stand-in web view (the test build mirelo_standin of the cross tree). The wine prefix is made
# and removed by the tests themselves (it must be started on their desktop); whatever a crashed
# run leaves is stopped here, by the process ids it wrote down, and only where the process still
# carries this run's MIRELO_E2E_RUN: an id whose process ended long ago may by now belong to
# another (ids come round again within minutes on a busy machine), a test of the stage beside
# this one among them.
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
  if [ -f "$run/pids" ]; then
    while read -r pid; do
      if tr '\0' '\n' 2>/dev/null < "/proc/$pid/environ" | grep -qxF "MIRELO_E2E_RUN=$run"; then
        kill -9 "$pid" 2>/dev/null || true
      fi
    done < "$run/pids"
  fi
  rm -rf "$run/prefix"
}
trap cleanup EXIT INT TERM

MIRELO_STANDIN="$build/tests/win/mirelo_standin.exe" MIRELO_E2E_RUN="$run" \
  node --test --test-concurrency=1 "$here/win.test.mjs" 2> "$run/stderr.log" \
  || { echo "--- standard error of the run:"; tail -n 40 "$run/stderr.log"; exit 1; }
