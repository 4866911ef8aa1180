#!/usr/bin/env bash
# Builds the connection-manager tests with ThreadSanitizer in a build folder of their own
# (default build-tsan) and runs them; extra arguments go to the test program, e.g.
#   scripts/tsan-connmgr.sh --gtest_repeat=10
# The worker thread and the main thread share the connection state, so these are the
# tests to run under TSan after touching connmgr/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZELVANET_TSAN_BUILD_DIR:-build-tsan}"
flags="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZLVN_WITH_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" --target zlvn_connmgr_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tests/connmgr/zlvn_connmgr_tests" "$@"
