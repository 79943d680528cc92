#!/bin/sh
# Runs 미렐로 on the desktop (needs an X11 session).
#   scripts/run.sh                  build and start the desktop program
#   scripts/run.sh browser [port]   serve the page to a browser instead (default port 5190)
# Installs only what that needs (scripts/deps.sh run, or browser); the tests' packages come with
# scripts/test.sh.
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = browser ]; then
  shift
  scripts/deps.sh browser
  exec node web/serve.mjs "$@"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "mirelo needs an X11 display (DISPLAY is unset); try: scripts/run.sh browser" >&2
  exit 1
fi
scripts/deps.sh run
# A tree of its own without the tests, so running the program needs no test framework. The
# build's lines go to a log, shown only when the build fails.
mkdir -p build/app
log=build/app/build.log
echo "building the program (a few minutes the first time; the compiler's output is in $log)"
if ! { cmake -S host -B build/app -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
  cmake --build build/app --target mirelo -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "the build failed; its whole output is in $log" >&2
  exit 1
fi
# The program itself writes nothing while it runs well; where to look and how it ends are said here.
echo "starting: the cat appears on the bottom edge of the screen, above the panel, within a few" \
  "seconds; to quit, choose \"종료\" in the menu of its icon in the notification area (or press" \
  "Ctrl+C here)"
exec build/app/src/mirelo
