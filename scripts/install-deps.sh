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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
