#!/usr/bin/env bash
# Installs what a developer needs to profile the benchmarks: besides the project's packages, a
# sampling profiler (perf) and an instruction counter (valgrind's callgrind), which gives
# steady figures on a machine that other work keeps busy. Safe to run again.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" linux-perf valgrind
