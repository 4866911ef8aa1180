#!/usr/bin/env bash
# Builds and runs the tests under a sanitizer, each in a build folder of its own.
#
#   bash scripts/sanitize.sh asan   the whole suite under AddressSanitizer and
#                                   UndefinedBehaviorSanitizer (build-asan/)
#   bash scripts/sanitize.sh tsan   the tests with threads of their own under
#                                   ThreadSanitizer (build-tsan/): worker threads, the
#                                   connection manager, keep-alive, power and message
#                                   loops across threads
#
# ZLVN_SANITIZE_BUILD_DIR names another folder; ZLVN_SANITIZE_PROGRAMS names the test
# programs to build and run instead (e.g. "zlvn_session_tests zlvn_settings_tests"), for a
# quicker run. Extra arguments go to ctest (whole suite) or to each test program, e.g.
# --gtest_repeat=5. The last line says how it went.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-}"
[ $# -gt 0 ] && shift
case "$kind" in
  asan) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g" ;;
  tsan) flags="-fsanitize=thread -fno-omit-frame-pointer -g" ;;
  *) echo "usage: $0 asan|tsan [arguments]" >&2; exit 2 ;;
esac
build="${ZLVN_SANITIZE_BUILD_DIR:-build-$kind}"

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZLVN_WITH_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="${flags%% -f*}" >/dev/null
root=$(pwd)

if [ "$kind" = asan ] && [ -z "${ZLVN_SANITIZE_PROGRAMS:-}" ]; then
  cmake --build "$build"
  # Qt's and fontconfig's own one-time allocations are no leaks of this program.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  # The fuzz tests build with sanitizers of their own.
  if QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2 --timeout 900 -LE fuzz "$@"; then
    echo "asan+ubsan: all tests passed"
  else
    echo "asan+ubsan: FAILED"
    exit 1
  fi
else
  programs=(zlvn_connmgr_tests zlvn_core_tests zlvn_monitor_tests zlvn_platform_tests
            zlvn_session_tests zlvn_sim_device_tests)
  # shellcheck disable=SC2206
  [ -n "${ZLVN_SANITIZE_PROGRAMS:-}" ] && programs=(${ZLVN_SANITIZE_PROGRAMS})
  cmake --build "$build" --target "${programs[@]}"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
  failed=()
  for program in "${programs[@]}"; do
    path=$(find "$build/tests" -name "$program" -type f | head -n 1)
    echo "== $program"
    (cd "$(dirname "$path")" && "./$program" "$@") || failed+=("$program")
  done
  if [ ${#failed[@]} -eq 0 ]; then
    echo "$kind: ${#programs[@]} test programs passed"
  else
    echo "$kind: FAILED: ${failed[*]}"
    exit 1
  fi
fi
