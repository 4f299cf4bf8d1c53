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
#                                  anything else goes to the player (README: "Parameters")
#
# JOBS=N sets how many compilers the build runs at once (default: one per processor).
# PLAYER_PARAMS="Source=..." sets the content opened when the arguments name none (its text is
# parted at blanks into arguments, with no quoting).
#
# run.sh may be started from any folder: it builds in its own, and starts the player in the
# folder it was started in, so the relative names of the arguments (--page, --script,
# --print-to, --screenshot, Source=...) are read and written there, as a program's are.
set -euo pipefail
caller="$PWD"
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
step() { echo "==> $*" >&2; }

# The bundled assignment, named so that the player finds it from the caller's folder.
top_prefix=""
if [ "$caller" != "$root" ]; then top_prefix="$root/"; fi
source scripts/run-arguments.sh
player_arguments "$@"
player="$root/build/apps/quarvel-host"

# What needs no build is answered at once.
if [ "$wants_help" -eq 1 ] && [ -x "$player" ]; then
  exec "$player" --help
fi
# A mistake in the options is said first, display or not.
if [ -n "$mistake" ] && [ "$wants_help" -eq 0 ]; then
  echo "run.sh: $mistake (./run.sh --help lists the options)" >&2
  exit 1
fi
if [ "$screenshot" -eq 0 ] && [ "$printing" -eq 0 ] && [ "$wants_help" -eq 0 ] \
  && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display here. Without one:" >&2
  echo "  QT_QPA_PLATFORM=offscreen ./run.sh ...  runs with no window: console lines come from" >&2
  echo "                                          standard input (a pipe or this terminal)" >&2
  echo "  ./run.sh --screenshot out.png           saves a picture of the window" >&2
  echo "  xvfb-run -a ./run.sh                    a real window on a virtual display" >&2
  exit 1
fi
jobs=${JOBS:-$(nproc)}
case "$jobs" in
  ''|*[!0-9]*|0) echo "run.sh: JOBS is not a number of jobs: $jobs" >&2; exit 1 ;;
esac

step "checking the Debian packages (scripts/install-deps.sh)"
./scripts/install-deps.sh
./scripts/configure-build.sh
if [ ! -x "$player" ]; then
  step "building the player and the control library with $jobs jobs (JOBS=N sets them): the first build compiles about 300 files, several minutes"
else
  step "building what changed with $jobs jobs"
fi
cmake --build build -j "$jobs" --target quarvel-host quarvel

if [ "$wants_help" -eq 1 ]; then
  exec "$player" --help
fi
if [ "$screenshot" -eq 1 ]; then
  export QT_QPA_PLATFORM=offscreen
elif [ "$printing" -eq 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
step "starting the player: $player ${player_args[*]}"
cd "$caller"
exec "$player" "${player_args[@]}"
