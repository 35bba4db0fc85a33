#!/usr/bin/env bash
# Installs what is needed, builds the station and runs the whole test suite three times:
# once as built, once under AddressSanitizer and UndefinedBehaviorSanitizer; in between
# it makes the Debian package from the first build and checks it; then the whole suite
# once more under ThreadSanitizer.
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
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)")

# The whole suite once more under ThreadSanitizer: the line's thread, the history's and
# the library threads hand their work to the window's thread. die_after_fork=0: the
# tests start the slave simulator and the broker with QProcess, whose child execs at
# once. tests/tsan.supp says what is suppressed and why.
./scripts/build.sh build-tsan -DSTATION_TSAN=ON
export TSAN_OPTIONS="die_after_fork=0 halt_on_error=1 exitcode=66 suppressions=$PWD/tests/tsan.supp"
(cd build-tsan && ctest --output-on-failure --parallel "$(nproc)")
