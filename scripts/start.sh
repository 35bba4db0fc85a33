#!/usr/bin/env bash
# Installs what is needed, builds the station and starts it in the demo working folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build
work=${STATION_WORKDIR:-$PWD/demo-work}
mkdir -p "$work/config"
[ -f "$work/config/config.ini" ] || cp demo/config.ini "$work/config/config.ini"
cd "$work"
exec "$OLDPWD/build/station"
