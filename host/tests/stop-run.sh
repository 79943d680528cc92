#!/bin/sh
# Stops what a crashed run left behind (a run of the end-to-end tests or of a benchmark on their
# desktop): each process id the run wrote down, but only while that process still carries the
# run's mark, MIRELO_E2E_RUN=RUN_DIR, which the runner set and every process of the run inherits.
# An id whose process ended long ago may by now belong to another process (ids come round again
# within minutes on a busy machine), a test of a stage running beside this one among them.
#   host/tests/stop-run.sh RUN_DIR      (the ids are in RUN_DIR/pids)
run=${1:?usage: host/tests/stop-run.sh RUN_DIR}
[ -f "$run/pids" ] || exit 0
while read -r pid; do
  if tr '\0' '\n' 2>/dev/null < "/proc/$pid/environ" | grep -qxF "MIRELO_E2E_RUN=$run"; then
    kill -9 "$pid" 2>/dev/null || true
  fi
done < "$run/pids"
