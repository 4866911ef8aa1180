# Sourced by the scripts that run the built program: the build folder and the programs in
# it. Source it from the repository's root folder.
#
#   zlvn_build [--known] TARGET...   set up, configure and build; exit 2 when that fails.
#                                    --known: only the targets this build defines (the
#                                    language, skin and bundle files are optional)
#   zlvn_program_env                 the environment the program runs in: offscreen, and
#                                    none of the variables that change how a run ends
#
# The build folder is ZELVANET_BUILD_DIR when that names one (used as it is configured),
# otherwise "build", set up and configured here. ZLVN_NO_BUILD=1 builds nothing.
# Sets build, program (zelvanet), device (zlvn-device) and harness (zlvn_harness).

build="${ZELVANET_BUILD_DIR:-build}"
program="$build/app/zelvanet"
device="$build/tools/device/zlvn-device"
harness="$build/tests/harness/zlvn_harness"

zlvn_build() {
  local known=0
  if [ "${1:-}" = --known ]; then known=1; shift; fi
  if [ -z "${ZELVANET_BUILD_DIR:-}" ]; then
    bash scripts/setup.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
  fi
  if [ "${ZLVN_NO_BUILD:-0}" != 1 ]; then
    local targets=() t
    for t in "$@"; do
      if [ $known = 0 ] || ninja -C "$build" -t query "$t" >/dev/null 2>&1; then targets+=("$t"); fi
    done
    cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null || exit 2
  fi
}

zlvn_program_env() {
  export QT_QPA_PLATFORM=offscreen
  unset ZELVANET_QUIT_AFTER_STARTUP ZELVANET_SNAPSHOT_DIR
}
