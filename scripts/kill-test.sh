#!/usr/bin/env bash
# Kills the real zelvanet with SIGKILL at random moments and checks that nothing of the
# phone is lost.
#
#   bash scripts/kill-test.sh [N]      N runs, 200 by default
#
# Each run copies a fresh simulated phone, starts zelvanet on it (offscreen) with its own
# automation driving one session (ZELVANET_AUTOMATE=session: start-up, connect profile 1,
# hold ZLVN_KILL_HOLD_MS, disconnect, quit) and kills it at a random moment of that
# whole run: start-up, session start, running, session stop or shut-down. Then the
# recorders' backup files (registry.backup, registry_connmgr.backup) must read back
# whole, zelvanet must start again and end cleanly, and afterwards the registry outside
# the program's own key must equal the fresh phone's. Each leak (a value changed, or a
# backup file damaged) is printed, a value with what it was and what it is now; the
# last line is "N runs, L leaks, F failed restarts", and the exit status is 1 when L or F
# is not 0.
#
# Uses an existing build when ZELVANET_BUILD_DIR names one (ZLVN_NO_BUILD=1: as it is).
set -uo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200}"
build="${ZELVANET_BUILD_DIR:-build}"
hold="${ZLVN_KILL_HOLD_MS:-1500}"
limit="${ZLVN_KILL_TIMEOUT:-120}"  # seconds a start-up and shut-down may take at most

if [ -z "${ZELVANET_BUILD_DIR:-}" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
fi
if [ "${ZLVN_NO_BUILD:-0}" != 1 ]; then
  targets=()
  for t in zelvanet zlvn-device zlvn_harness zlvn_lang_files zlvn_skin_files; do
    if ninja -C "$build" -t query "$t" >/dev/null 2>&1; then targets+=("$t"); fi
  done
  cmake --build "$build" --target "${targets[@]}" >/dev/null || exit 2
fi
program="$build/app/zelvanet"
harness="$build/tests/harness/zlvn_harness"
device="$build/tools/device/zlvn-device"

work=$(mktemp -d /tmp/zlvn-kill-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$device" create "$work/fresh" --profile generic >/dev/null || exit 2
"$harness" snapshot "$work/fresh" "$work/before" || exit 2

export QT_QPA_PLATFORM=offscreen
unset ZELVANET_QUIT_AFTER_STARTUP ZELVANET_SNAPSHOT_DIR

now_ms() { date +%s%3N; }

# The automated session to its end: how long a whole run takes, and that it is clean.
phone="$work/phone"
cp -r "$work/fresh" "$phone"
start=$(now_ms)
if ! ZELVANET_PHONE="$phone" ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_HOLD_MS="$hold" \
    timeout -s KILL "$limit" "$program" >"$work/out" 2>"$work/err"; then
  echo "the automated session without a kill failed: $(tail -n 2 "$work/err" | tr '\n' ' ')"
  exit 2
fi
whole=$(( $(now_ms) - start ))
if ! "$harness" compare "$phone" "$work/before"; then
  echo "a whole session without a kill leaves the registry changed (above)"
fi
echo "a whole automated session takes $whole ms; killing $runs runs at random moments of it"

leaks=0
failed=0
for ((i = 1; i <= runs; i++)); do
  rm -rf "$phone"
  cp -r "$work/fresh" "$phone"
  at=$(( (RANDOM << 15 | RANDOM) % (whole + 1) ))
  ZELVANET_PHONE="$phone" ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_HOLD_MS="$hold" \
    "$program" >"$work/out" 2>"$work/err" &
  pid=$!
  sleep "$(printf '%d.%03d' $((at / 1000)) $((at % 1000)))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # The automation prints a line per step: the last one says where the kill came.
  during=$(tail -n 1 "$work/out")
  what="run $i (killed after $at ms, ${during:-during start-up})"

  if ! "$harness" backups "$phone" >"$work/backups"; then
    grep damaged "$work/backups" | sed "s|^|$what: |"
    leaks=$((leaks + $(grep -c damaged "$work/backups")))
  fi
  if ! ZELVANET_PHONE="$phone" ZELVANET_QUIT_AFTER_STARTUP=1 timeout -s KILL "$limit" "$program" \
      >/dev/null 2>"$work/err"; then
    echo "$what: the restart failed: $(tail -n 1 "$work/err")"
    failed=$((failed + 1))
  fi
  if ! "$harness" compare "$phone" "$work/before" >"$work/left"; then
    sed "s|^|$what: |" "$work/left"
    leaks=$((leaks + $(grep -c '^leak:' "$work/left")))
  fi
  [ $((i % 20)) -eq 0 ] && echo "... $i runs" >&2
done

echo "$runs runs, $leaks leaks, $failed failed restarts"
[ $leaks -eq 0 ] && [ $failed -eq 0 ]
