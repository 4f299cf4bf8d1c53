#!/usr/bin/env bash
# Installs what a developer needs to work the player in a real X window with real key and
# mouse events (scripts/window-session.sh): besides the project's packages, a small window
# manager (focus and activation as on a desktop), a tool that sends keys and clicks through the
# X server, a way to save what the screen shows as PNG (xwd, then netpbm) and to read a window's
# title (xprop). Safe to run again.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" xdotool x11-apps x11-utils netpbm
