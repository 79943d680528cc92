#!/bin/sh
# End-to-end tests of the desktop host under Xvfb: builds the test builds of the program in the
# given build tree, then runs every *.test.mjs here, one file after the other, each on a desktop
# of its own, inside a D-Bus session of their own. Every process the tests start is stopped by its
# id; whatever a crashed run leaves is stopped here, by the ids it wrote down.
#   host/tests/e2e/run.sh BUILD_DIR        (BUILD_DIR: the configured cmake tree of host/)
set -eu
build=${1:?usage: host/tests/e2e/run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "$build" && pwd)

cmake --build "$build" --target probe noicon -j4

run="$root/build/e2e-run"
rm -rf "$run"
mkdir -p "$run" "$root/build/shots"
cleanup() {
  if [ -f "$run/pids" ]; then
    while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done < "$run/pids"
  fi
}
trap cleanup EXIT INT TERM

# A runtime directory for the session, as a login session has one, for the services the bus
# starts (the accessibility bus among them); without it the web process now and then could not
# reach the accessibility bus and said so on standard error.
mkdir -m 700 "$run/session"
XDG_RUNTIME_DIR="$run/session" MIRELO_BUILD="$build" MIRELO_E2E_RUN="$run" \
  dbus-run-session -- node --test --test-concurrency=1 "$here"/*.test.mjs 2> "$run/stderr.log" \
  || { echo "--- standard error of the run:"; tail -n 40 "$run/stderr.log"; exit 1; }
