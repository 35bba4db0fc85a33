#!/usr/bin/env bash
# Installs what is needed, builds the station and runs the whole test suite twice:
# once as built, once under AddressSanitizer and UndefinedBehaviorSanitizer; then the
# tests that exercise the line's thread once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

./scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$(nproc)")

./scripts/build.sh build-asan -DSTATION_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)")

# The tests that run jobs on the line's thread, and hand their outcomes to the window.
# die_after_fork=0: the tests start the slave simulator with QProcess, whose child
# execs at once. tests/tsan.supp says what is suppressed and why.
./scripts/build.sh build-tsan -DSTATION_TSAN=ON
export TSAN_OPTIONS="die_after_fork=0 halt_on_error=1 exitcode=66 suppressions=$PWD/tests/tsan.supp"
line_tests='^(link_LineThread|link_RtuLine|link_SerialPortButton|polling_LineJobs|polling_ReadNode|polling_Scheduler'
line_tests+='|polling_Demo|manual_BlockRead|manual_WriteDialog|upload_KeptLink|history_StationHistory'
# The MQTT publisher's client thread and libmosquitto's network thread.
line_tests+='|publish_MqttPublisher)_test$'
(cd build-tsan && ctest --output-on-failure --parallel "$(nproc)" -R "$line_tests")
