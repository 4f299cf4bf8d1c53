#!/usr/bin/env bash
# Opens the player on the bundled sample content: installs what is missing, builds the player
# and the control library, and starts the player. No server is needed.
#
#   ./run.sh                       opens the player window (needs a display)
#   ./run.sh --screenshot FILE     renders offscreen, saves a picture once the problem shows, exits
#   ./run.sh --print-to FILE.pdf --script LINES
#                                  prints to a PDF file (offscreen when there is no display)
#   ./run.sh --help                prints the player's options (no display needed)
#   ./run.sh [player options] [Name=Value ...]
#                                  anything else goes to the player (see README: "Running")
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

# The content the player opens when no content is given: the example problems as an
# assignment served from examples/. Set PLAYER_PARAMS to open other content (a problem file or
# URL as Source=..., a navigation list on a server as GetNavigationListURL=..., another local
# list as LocalAssignment=...).
default_params=(LocalAssignment=examples/assignment.xml)
if [ -n "${PLAYER_PARAMS:-}" ]; then
  read -r -a default_params <<< "$PLAYER_PARAMS"
fi

jobs=${JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target quarvel-host quarvel

args=("$@")
screenshot=0
printing=0
given_content=0
for a in "${args[@]}"; do
  case "$a" in
    --help|-h) exec ./build/apps/quarvel-host --help ;;
    --screenshot) screenshot=1 ;;
    --print-to) printing=1 ;;
    --page|Source=*|GetNavigationListURL=*|LocalAssignment=*) given_content=1 ;;
  esac
done
if [ "$given_content" -eq 0 ]; then
  args=("${default_params[@]}" "${args[@]}")
fi

if [ "$screenshot" -eq 1 ]; then
  export QT_QPA_PLATFORM=offscreen
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] && [ "$printing" -eq 1 ]; then
  export QT_QPA_PLATFORM=offscreen
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display here; run ./run.sh --screenshot out.png to get a picture instead," >&2
  echo "        or start it under a virtual display: xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec ./build/apps/quarvel-host "${args[@]}"
