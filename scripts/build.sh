#!/usr/bin/env bash
# Configures and builds one build folder: build.sh [DIR [extra cmake args...]]
# STATION_TARGETS names the targets to build (all when unset).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" --parallel ${STATION_TARGETS:+--target $STATION_TARGETS}
