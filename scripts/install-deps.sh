#!/usr/bin/env bash
# Installs what the station needs to build, run and test, from Debian packages.
# Idempotent: does nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite
  libmodbus-dev
  libsqlite3-dev
  libmosquitto-dev mosquitto mosquitto-clients openssl
  # Desktop notices over D-Bus; the tests start a session bus of their own.
  dbus-daemon
  # The service: sd_notify, and systemd-analyze to check the unit.
  libsystemd-dev systemd
  netbase
  libbenchmark-dev
  # Fonts for what operators name their nodes in: Latin, Hebrew and others (DejaVu),
  # Chinese, Japanese and Korean (WenQuanYi), emoji (Noto); the log view's tests
  # measure their glyphs in DejaVu Sans.
  fonts-liberation fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji tzdata
  xvfb xauth
  dpkg-dev file lintian desktop-file-utils appstream man-db
  openbox x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
