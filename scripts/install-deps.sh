#!/usr/bin/env bash
# Installs every Debian package the project needs that is missing. Safe to run again.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libxml2-dev libzip-dev libgif-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libjemalloc-dev
  fonts-liberation2 fonts-dejavu-core fonts-stix
  libcpp-httplib-dev
  xvfb xauth openbox xdotool
  clang libclang-rt-14-dev
  libmuparser-dev
  poppler-utils
  openssl
)
# More packages a developer's script asks for (scripts/install-window-check-deps.sh).
packages+=("$@")

# What was found installed is kept in a stamp beside the build: while the package list is the
# same and the system's package database has not changed since (every install or removal
# rewrites it), nothing can be missing, and the check reads no more than the stamp.
root="$(cd "$(dirname "$0")/.." && pwd)"
stamp="$root/build/.packages-installed"
database=/var/lib/dpkg/status
wanted="${packages[*]}"
if [ -f "$stamp" ] && [ "$stamp" -nt "$database" ]; then
  IFS= read -r checked <"$stamp" || true
  if [ "$checked" = "$wanted" ]; then
    exit 0
  fi
fi

# One query for every package, compared in the shell.
declare -A installed=()
while read -r name _ _ state; do
  if [ "$state" = "installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  # Kept only where the build folder may be written (a read-only clone checks every time).
  mkdir -p "$root/build" 2>/dev/null && printf '%s\n' "$wanted" >"$stamp" 2>/dev/null || true
  exit 0
fi

echo "==> installing ${#missing[@]} Debian packages with apt-get (a few minutes the first time): ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "==> apt-get update"
$SUDO apt-get update -qq
echo "==> apt-get install"
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "==> packages installed"
mkdir -p "$root/build" 2>/dev/null && printf '%s\n' "$wanted" >"$stamp" 2>/dev/null || true
