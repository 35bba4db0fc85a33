#!/usr/bin/env bash
# Installs what is needed, builds the station and makes its Debian package:
# package.sh [DIR] (default build/), leaving DIR/modbus-station_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
./scripts/install-deps.sh
./scripts/build.sh "$dir"
rm -f "$dir"/modbus-station_*.deb
(cd "$dir" && cpack -G DEB)
