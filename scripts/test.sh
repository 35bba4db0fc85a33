#!/usr/bin/env bash
# Installs what is needed, builds the station and runs the whole test suite twice:
# once as built, once under AddressSanitizer and UndefinedBehaviorSanitizer; in between
# it makes the Debian package from the first build and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

./scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$(nproc)")
./scripts/package.sh build
./scripts/check-package.sh build/modbus-station_*.deb

./scripts/build.sh build-asan -DSTATION_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)")
