#!/usr/bin/env bash
# Configures build/ (Ninja, Release) unless it is configured so already: a run with nothing to
# change costs no cmake run, and the build runs cmake again by itself whenever a CMakeLists.txt
# changes. Settings given (-DRIR_BENCH=ON) are passed on, and a build/ that holds another value
# of one of them is configured again.
#
#   scripts/configure-build.sh [-DNAME=VALUE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
cache=build/CMakeCache.txt
current=1
if [ ! -f "$cache" ] || [ ! -f build/build.ninja ]; then
  current=0
elif ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$cache" \
  || ! grep -qxF 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" \
  || ! grep -qxF 'CMAKE_BUILD_TYPE:STRING=Release' "$cache"; then
  current=0
else
  for d in "$@"; do
    setting=${d#-D}
    grep -qE "^${setting%%=*}:[A-Z]+=${setting#*=}\$" "$cache" || current=0
  done
fi
if [ "$current" -eq 0 ]; then
  echo "==> configuring the build in build/ (cmake; about half a minute the first time)" >&2
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
fi
