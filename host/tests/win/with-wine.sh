#!/bin/sh
# Runs a command with a fresh wine prefix of its own, deleted afterwards:
#   host/tests/win/with-wine.sh NAME COMMAND [ARGS...]
# The prefix is build/wine-NAME. It is booted first and its server then started persistent, each
# with its output thrown away: a wine started later by a test attaches to that server at once,
# and a test runner that waits for its children's output (ctest) is not held up by a server that
# outlives them.
set -eu
name=$1
shift
root=$(cd "$(dirname "$0")/../../.." && pwd)
WINEPREFIX="$root/build/wine-$name"
WINEDEBUG=-all
# Nothing to download (the Mono and Gecko prompts), and no desktop integration written to $HOME.
WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT INT TERM
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
"$@"
