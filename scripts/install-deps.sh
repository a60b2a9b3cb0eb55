#!/usr/bin/env bash
# Installs every system package the build, the app and the tests need (Debian 12).
# Idempotent: asks apt only for what is missing and runs `apt-get update` at most once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates clang-format
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  qt6-webengine-dev-tools libqt6opengl6-dev libgl-dev
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libbrotli-dev
  libsecret-1-dev libglib2.0-dev
  libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick fonts-dejavu-core fonts-noto-color-emoji fonts-noto-cjk
  dbus dbus-x11 gnome-keyring libsecret-tools
  clamav clamav-daemon clamdscan
  curl chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm  >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "Installing packages needs root or sudo: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
