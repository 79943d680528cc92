#!/bin/sh
# Builds everything and runs every test. Used by CI (.ci/run) and by hand.
#
# Every stage starts as soon as what it needs is there, beside the others: the page's quick
# checks and its browser tests at once; the host's release build, its unit tests and its end to
# end tests in a line; the page-file generator first of all, so that the Windows build (which
# runs it) starts beside the host's build, its two wine layers following it; the unit tests built
# with AddressSanitizer + UndefinedBehaviorSanitizer and with ThreadSanitizer, each in a tree of
# its own. Each end-to-end stage has a display of its own, and the tests wait on what they
# watch, not on fixed time, so they hold beside the builds. The sanitizer builds, which no long
# stage waits for, run at a lower priority: the builds that the end-to-end stages wait for, and
# the tests, get the processor first.
# Each stage writes its output to build/test-logs/STAGE.log, printed whole when the stage ends;
# the closing table gives each stage's wall-clock and CPU seconds. The build trees stay, so a
# second run rebuilds only what changed.
set -eu
cd "$(dirname "$0")/.."
start=$(date +%s)
scripts/deps.sh test

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
jobs=$(nproc)

# Seconds from the "NmS.SSs" that the shell's `times` prints.
seconds() { echo "$1" | awk -Fm '{ sub(/s$/, "", $2); printf "%.1f", $1 * 60 + $2 }'; }

# stage NAME COMMAND...: runs the command with its output in NAME's log, prints the log, and adds
# NAME's line (status, wall-clock seconds, CPU seconds of the command and what it waited for) to
# the table. Returns the command's status.
stage() {
  name=$1
  shift
  log="$logs/$name.log"
  echo "--- $name: started"
  t0=$(date +%s)
  rc=0
  # `times` in the subshell reads the CPU time of the children it waited for.
  ( "$@"; status=$?; times > "$log.cpu"; exit $status ) > "$log" 2>&1 || rc=$?
  wall=$(( $(date +%s) - t0 ))
  cpu="?"
  if [ -s "$log.cpu" ]; then
    set -- $(sed -n 2p "$log.cpu")
    cpu=$(awk -v u="$(seconds "$1")" -v s="$(seconds "$2")" 'BEGIN { printf "%.0f", u + s }')
  fi
  if [ "$rc" -eq 0 ]; then result=ok; else result="FAILED ($rc)"; fi
  flock "$logs/.print" sh -c '
    printf "\n=== %s: %s in %s s (CPU %s s)\n" "$1" "$2" "$3" "$4"
    cat "$5"
    printf "%-30s %-12s %6s %8s\n" "$1" "$2" "$3" "$4" >> "$6"' \
    _ "$name" "$result" "$wall" "$cpu" "$log" "$logs/table"
  return "$rc"
}

# What no long stage waits for yields the processor to what does. (Not the tests: beside a busy
# machine's other work, a test at this priority got so little of it that a server it started took
# over 10 s to answer.)
behind() { nice -n 10 "$@"; }

# The host's page-file generator, then side by side: the Windows build that runs it, and the
# rest of the host's release build (with the program's test builds) followed by its unit tests
# and its end-to-end tests.
host() {
  stage "host: configure" cmake -S host -B build/host -DCMAKE_BUILD_TYPE=Release &&
    stage "host: page-file generator" cmake --build build/host --target pagegen -j"$jobs" ||
    return 1
  { windows || fail; } &
  windows_line=$!
  host_rc=0
  if stage "host: build" cmake --build build/host --target all probe noicon -j"$jobs"; then
    stage "host: unit tests" ctest --test-dir build/host --output-on-failure -j"$jobs" || host_rc=1
    stage "host: end to end" host/tests/e2e/run.sh build/host || host_rc=1
  else
    host_rc=1
  fi
  wait "$windows_line"
  return $host_rc
}

# The Windows build with the host's generator, then its two wine layers side by side, each in a
# wine prefix of its own. The unit tests get a bare X display of their own: the Win32 half's
# tests make real windows.
windows() {
  stage "windows: build" env MIRELO_PAGEGEN="$PWD/build/host/tools/pagegen" scripts/build-win.sh tests ||
    return 1
  stage "windows: unit tests under wine" xvfb-run -a host/tests/win/with-wine.sh unit \
    ctest --test-dir build/win-cross --output-on-failure -j2 --timeout 120 &
  unit=$!
  both=0
  stage "windows: end to end under wine" host/tests/win/run.sh build/win-cross || both=1
  wait "$unit" || both=1
  return $both
}

# sanitized NAME SANITIZERS: the unit tests and what they run, built with those sanitizers in a
# tree of their own and run through ctest; a finding stops the test that met it. "asan" carries
# UndefinedBehaviorSanitizer too (they share a build; ThreadSanitizer goes with neither).
sanitized() {
  tree=build/$1
  # Unoptimised: the tests run in seconds either way, and -O1 took half as long again to compile.
  stage "$1: configure" cmake -S host -B "$tree" -DCMAKE_BUILD_TYPE=Debug -DMIRELO_SANITIZE="$2" &&
    stage "$1: build" behind cmake --build "$tree" --target unit_tests -j"$jobs" &&
    stage "$1: unit tests" env UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1 \
      ctest --test-dir "$tree" --output-on-failure -j"$jobs"
}

# A failed stage leaves a mark, and the run then fails; the other stages still run, except
# those that need the failed one's result.
fail() { touch "$logs/failed"; }
{ host || fail; } &
host_line=$!
{ sanitized asan address,undefined || fail; } &
asan_line=$!
{ sanitized tsan thread || fail; } &
tsan_line=$!
{ stage "page: browser tests" node --test --test-concurrency=2 test/browser/ || fail; } &
browser_line=$!
stage "format and lint" scripts/format.sh --check || fail
stage "page: node tests" node --test test/node/ || fail
stage "page: part images" node tools/art/check.mjs || fail
stage "page: part images made afresh" node tools/art/same.mjs || fail
wait "$host_line" "$asan_line" "$tsan_line" "$browser_line" || true

echo
echo "stage                          result         wall s    CPU s"
cat "$logs/table"
total=$(( $(date +%s) - start ))
# One count over every runner's own closing lines: node's (TAP) and ctest's.
counts=$(cat "$logs"/*.log | awk '
  /^# pass [0-9]+$/ { p += $3 }
  /^# fail [0-9]+$/ { f += $3 }
  /^# skipped [0-9]+$/ { s += $3 }
  /tests passed, [0-9]+ tests failed out of [0-9]+$/ { p += $NF - $4; f += $4 }
  END { printf "%d passed, %d failed, %d skipped", p, f, s }')
if [ -e "$logs/failed" ]; then
  echo "FAILED after $total s (logs in $logs/)"
  echo "tests: $counts"
  exit 1
fi
echo "all stages passed in $total s"
echo "tests: $counts"
