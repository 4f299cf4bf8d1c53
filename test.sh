#!/usr/bin/env bash
# Installs what is missing, configures, builds everything (library, player, tests, benchmarks)
# and runs every test program offscreen.
#
# JOBS=N sets how many compilers the build runs at once, and how many test programs CTest
# runs at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"
step() { echo "==> $*" >&2; }

jobs=${JOBS:-$(nproc)}
case "$jobs" in
  ''|*[!0-9]*|0) echo "test.sh: JOBS is not a number of jobs: $jobs" >&2; exit 1 ;;
esac

step "checking the Debian packages (scripts/install-deps.sh)"
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
./scripts/configure-build.sh -DRIR_BENCH=ON -DRIR_TESTS=ON
step "building the library, the player, the tests and the benchmarks with $jobs jobs (JOBS=N sets them)"
cmake --build build -j "$jobs"

step "running the test programs, $jobs at once (ctest; the longest, host, takes minutes)"
# CTest says when a program starts and when it ends; while none ends for a while, the
# programs still running are named, with how long each has run.
set +e
ctest --test-dir build --output-on-failure -j "$jobs" 2>&1 | {
  declare -A started=()
  partial=""
  while true; do
    IFS= read -r -t 30 line
    rc=$?
    if [ "$rc" -gt 128 ]; then
      # Nothing came for 30 s (what came of a line waits for the rest of it).
      partial+=$line
      if [ "${#started[@]}" -gt 0 ]; then
        waiting=""
        for name in "${!started[@]}"; do
          s=$((SECONDS - started[$name]))
          if [ "$s" -ge 60 ]; then s="$((s / 60)) min $((s % 60)) s"; else s="$s s"; fi
          waiting+="${waiting:+, }$name ($s)"
        done
        echo "    ... waiting for: $waiting"
      fi
      continue
    fi
    [ "$rc" -eq 0 ] || [ -n "$line$partial" ] || break
    line=$partial$line
    partial=""
    echo "$line"
    if [[ $line =~ ^[[:space:]]*Start[[:space:]]+[0-9]+:[[:space:]]+([^[:space:]]+) ]]; then
      started[${BASH_REMATCH[1]}]=$SECONDS
    elif [[ $line =~ Test[[:space:]]+#[0-9]+:[[:space:]]+([^[:space:]]+) ]]; then
      unset "started[${BASH_REMATCH[1]}]"
    fi
    [ "$rc" -eq 0 ] || break
  done
}
status=${PIPESTATUS[0]}
set -e
exit "$status"
