#!/usr/bin/env bash
# The player in a real X window on a virtual display, with a window manager, for working the
# bundled items by hand with real key and mouse events (xdotool) and saving what the screen
# shows. Needs the packages of scripts/install-window-check-deps.sh and a built player
# (./run.sh builds it, or `cmake --build build --target quarvel-host`).
#
#   scripts/window-session.sh start [player arguments]   starts Xvfb, openbox and the player
#                                                        (the bundled assignment when no
#                                                        arguments are given); prints DISPLAY
#                                                        (the first free one from :90 on, or
#                                                        the one WINDOW_DISPLAY names, :105)
#                                                        once Xvfb and the player run; the
#                                                        screen is 1280x1024 unless
#                                                        WINDOW_SCREEN names another (1024x768).
#                                                        When Xvfb or the player ends at start
#                                                        (a screen size Xvfb refuses, a mistake
#                                                        in the player's arguments), it prints
#                                                        what that one said, ends the rest and
#                                                        exits with 1
#   scripts/window-session.sh shot FILE.png [TITLE]      saves the whole screen as PNG, or only
#                                                        the window of that title (a popup
#                                                        shows black on the whole screen's
#                                                        picture of a display without a
#                                                        compositor: take it by its title,
#                                                        Feedback for a feedback popup,
#                                                        quarvel-host for the right-answer
#                                                        popup, which has no title of its
#                                                        own); exits with 1 when none shows,
#                                                        or no session runs, leaving no file
#   scripts/window-session.sh log                        what the player printed so far
#   scripts/window-session.sh stop                       ends the player, openbox and Xvfb
#   (WINDOW_STATE=DIR keeps a session's ids and logs in DIR, build/window-session unless
#   given; WINDOW_PLAYER=PROGRAM starts that player, build/apps/quarvel-host unless given)
#
# Between start and stop, for example:
#   export DISPLAY=$(scripts/window-session.sh display)
#   xdotool search --name Player windowactivate --sync; xdotool type '42'; xdotool key Return
#   xdotool mousemove 300 200 click 1
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# Where the session keeps its ids and logs, and the player it starts (WINDOW_STATE and
# WINDOW_PLAYER name others: a second session beside the first, a player built elsewhere).
state="${WINDOW_STATE:-$root/build/window-session}"
mkdir -p "$state"

pid_alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
read_pid() { cat "$state/$1.pid" 2>/dev/null || true; }
# Ends the player, openbox and Xvfb of the session, each by the id its start recorded.
end_session() {
  local what pid
  for what in player openbox xvfb; do
    pid="$(read_pid "$what")"
    if pid_alive "$pid"; then
      kill "$pid"
      for _ in $(seq 30); do pid_alive "$pid" || break; sleep 0.1; done
    fi
    rm -f "$state/$what.pid"
  done
  rm -f "$state/display"
}
# The display of the running session; says so and fails when none runs.
session_display() {
  if ! pid_alive "$(read_pid xvfb)" || [ ! -s "$state/display" ]; then
    echo "no session runs (scripts/window-session.sh start starts one)" >&2
    return 1
  fi
  cat "$state/display"
}

case "${1:-}" in
  start)
    shift
    if pid_alive "$(read_pid xvfb)"; then
      echo "a session is running (display $(cat "$state/display")); stop it first" >&2
      exit 1
    fi
    player="${WINDOW_PLAYER:-$root/build/apps/quarvel-host}"
    [ -x "$player" ] || { echo "no player at $player: build it first" >&2; exit 1; }
    # The ids an earlier session left are no longer its processes'.
    rm -f "$state/player.pid" "$state/openbox.pid" "$state/xvfb.pid"
    # The display WINDOW_DISPLAY names, else the first free display number from 90 on.
    if [ -n "${WINDOW_DISPLAY:-}" ]; then
      n="${WINDOW_DISPLAY#:}"
      case "$n" in ''|*[!0-9]*) echo "WINDOW_DISPLAY is not a display number: $WINDOW_DISPLAY" >&2; exit 1 ;; esac
      if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
        echo "display :$n is in use" >&2
        exit 1
      fi
    else
      n=90
      while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    fi
    screen="${WINDOW_SCREEN:-1280x1024}"
    case "$screen" in *[!0-9x]*|x*|*x|*x*x*|'') echo "WINDOW_SCREEN is not WIDTHxHEIGHT: $screen" >&2; exit 1 ;; esac
    rm -f "$state/display"
    Xvfb ":$n" -screen 0 "${screen}x24" -nolisten tcp >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    # Until Xvfb listens, or it has ended (a screen size it refuses, a display taken meanwhile).
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      pid_alive "$(read_pid xvfb)" || break
      sleep 0.1
    done
    if ! pid_alive "$(read_pid xvfb)" || [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "the virtual display :$n did not start (WINDOW_SCREEN=$screen); Xvfb said:" >&2
      sed 's/^/  /' "$state/xvfb.log" | tail -n 20 >&2
      end_session
      exit 1
    fi
    echo ":$n" >"$state/display"
    export DISPLAY=":$n"
    openbox >"$state/openbox.log" 2>&1 &
    echo $! >"$state/openbox.pid"
    sleep 0.5
    if [ $# -eq 0 ]; then set -- LocalAssignment=examples/assignment.xml; fi
    unset QT_QPA_PLATFORM
    (cd "$root" && exec "$player" "$@") >"$state/player.log" 2>&1 &
    echo $! >"$state/player.pid"
    # Until the player's window is mapped, or the player has ended (a mistake in its
    # arguments, content it cannot open at start): then its own words are the reason.
    shown=0
    for _ in $(seq 100); do
      pid_alive "$(read_pid player)" || break
      if xdotool search --name '^Player' >/dev/null 2>&1; then shown=1; break; fi
      sleep 0.2
    done
    if ! pid_alive "$(read_pid player)"; then
      echo "the player ended at start; it said:" >&2
      sed 's/^/  /' "$state/player.log" | tail -n 20 >&2
      end_session
      exit 1
    fi
    if [ "$shown" -eq 0 ]; then
      echo "the player runs but shows no window yet (scripts/window-session.sh log says what it printed)" >&2
    fi
    echo ":$n"
    ;;
  display)
    session_display
    ;;
  shot)
    out="${2:?shot needs a file name}"
    DISPLAY="$(session_display)" || exit 1
    export DISPLAY
    # The picture takes the place of FILE only once it is whole: a failed shot leaves no file
    # (and an earlier one as it was).
    part="$(mktemp "$out.XXXXXX")"
    trap 'rm -f "$part"' EXIT
    if [ -n "${3:-}" ]; then
      # The last shown window whose title matches: the X title, or else the title the window
      # system shows (a window with no title of its own, such as the right-answer popup, is
      # shown by the program's name, quarvel-host).
      id="$(xdotool search --onlyvisible --name "$3" 2>/dev/null | tail -1 || true)"
      if [ -z "$id" ]; then
        for w in $(xdotool search --onlyvisible --class quarvel-host 2>/dev/null || true); do
          shown="$(xprop -id "$w" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p')"
          if [ -n "$shown" ] && printf '%s\n' "$shown" | grep -qE -- "$3"; then id="$w"; fi
        done
      fi
      [ -n "$id" ] || { echo "no window titled $3 is shown" >&2; exit 1; }
      xwd -id "$id" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$part"
    else
      xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$part"
    fi
    chmod "$(printf '%04o' $((0666 & ~0$(umask))))" "$part"
    mv -f "$part" "$out"
    ;;
  log)
    cat "$state/player.log"
    ;;
  stop)
    end_session
    ;;
  *)
    sed -n '2,34p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
