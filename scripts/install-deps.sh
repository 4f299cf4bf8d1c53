#!/usr/bin/env bash
# Installs every Debian package the project needs that is missing. Safe to run again.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libxml2-dev libzip-dev libgif-dev libjpeg62-turbo-dev zlib1g-dev libjemalloc-dev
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

# One query for every package: a run with nothing to install costs a fraction of a second.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '$NF == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  if ! grep -qxF "$p" <<< "$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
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
