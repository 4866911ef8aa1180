#!/usr/bin/env bash
# Makes every platform call that start-up, a session and shut-down ask the simulated
# phone about fail in turn, once and always, and checks each run: no crash, no hang, the
# session idle after Disconnect, and the whole phone as before (the registry outside the
# program's key and the devices' live state, tests/support/WholePhone.h), after the run
# itself, else at the latest after the next start-up.
#
#   bash scripts/fault-sweep.sh [PHONE...]
#
# The sessions are every quick-start profile of each PHONE (default: every profile in
# platform/sim/profiles), as the real program's first run makes them on a fresh phone.
# The runs are engine-level children (tests/harness/FaultChild.cpp: the engine objects
# started and destroyed as the program does, on a virtual clock), one per call and mode;
# the calls come from a recording run of each session.
# Prints, per phone and profile, the calls covered, every run that misbehaved and the
# count of runs and misbehaved ones; exits 1 when one misbehaved.
#
#   ZLVN_SWEEP_PROFILES="Cellular to USB|..."   only these quick-start profiles
#
# Uses an existing build when ZELVANET_BUILD_DIR names one.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${ZELVANET_BUILD_DIR:-build}"
phones=("$@")
if [ ${#phones[@]} -eq 0 ]; then
  for f in platform/sim/profiles/*.phone; do phones+=("$(basename "$f" .phone)"); done
fi
limit="${ZLVN_SWEEP_TIMEOUT:-60}"  # seconds before a run counts as a hang

if [ -z "${ZELVANET_BUILD_DIR:-}" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
fi
cmake --build "$build" -j2 --target zelvanet zlvn_fault_child zlvn_harness zlvn-device zlvn_lang_files \
  zlvn_skin_files >/dev/null || exit 2
program="$build/app/zelvanet"
child="$build/tests/harness/zlvn_fault_child"
harness="$build/tests/harness/zlvn_harness"
device="$build/tools/device/zlvn-device"

work=$(mktemp -d /tmp/zlvn-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT

runs=0
bad=0
declare -A covered=()

# One run: a fresh phone, the session with CALL failing, then the checks. Prints one line
# when something is wrong and returns 1.
sweep_one() {
  local session=$1 call=$2 mode=$3 phone="$work/phone" out rc problem=""
  rm -rf "$phone"
  cp -r "$work/fresh" "$phone"
  out=$(timeout -s KILL "$limit" "$child" "$phone" "$session" "$call" "$mode" 2>"$work/stderr")
  rc=$?
  if [ $rc -eq 137 ]; then
    problem="hang (killed after $limit s)"
  elif [ $rc -ne 0 ]; then
    problem="crash (exit $rc: $(tail -n 1 "$work/stderr"))"
  elif ! grep -qx "state 3" <<<"$out"; then
    problem="session not idle after Disconnect ($(grep '^state' <<<"$out"))"
  elif ! "$harness" backups "$phone" >"$work/backups"; then
    problem="backup file damaged: $(grep damaged "$work/backups" | tr '\n' ' ')"
  elif ! "$harness" compare "$phone" "$work/before" >"$work/left"; then
    # What the run could not give back, the next start-up must.
    if ! timeout -s KILL "$limit" "$child" "$phone" "$session" recover >/dev/null 2>"$work/stderr"; then
      problem="the next start-up failed ($(tail -n 1 "$work/stderr"))"
    elif ! "$harness" compare "$phone" "$work/before" >"$work/left-after"; then
      problem="not given back even after the next start-up: $(head -n 3 "$work/left-after" | tr '\n' ' ')"
    else
      echo "  note: $call $mode: given back only at the next start-up ($(wc -l <"$work/left") entries)"
    fi
  fi
  if [ -n "$problem" ]; then
    echo "  MISBEHAVED: $call $mode: $problem"
    return 1
  fi
  return 0
}

summary=()
for phone in "${phones[@]}"; do
  # The phone as the program's first run leaves it, with its quick-start profiles.
  rm -rf "$work/fresh"
  "$device" create "$work/fresh" --profile "$phone" >/dev/null || exit 2
  if ! ZELVANET_PHONE="$work/fresh" ZELVANET_QUIT_AFTER_STARTUP=1 QT_QPA_PLATFORM=offscreen \
      timeout -s KILL "$limit" "$program" >/dev/null 2>"$work/stderr"; then
    echo "MISBEHAVED: $phone: the first run failed ($(tail -n 1 "$work/stderr"))"
    bad=$((bad + 1))
    continue
  fi
  "$harness" snapshot "$work/fresh" "$work/before" || exit 2
  profiles=()
  for slot in 1 2 3 4 5; do
    name=$("$device" --phone "$work/fresh" reg get "HKLM\\Software\\Quarnel\\Zelvanet\\UserInterface\\Basic\\Profile$slot" 2>/dev/null)
    name=${name#\"}
    name=${name%\"}
    [ -n "$name" ] && profiles+=("$name")
  done
  for profile in "${profiles[@]}"; do
    if [ -n "${ZLVN_SWEEP_PROFILES:-}" ] && [[ "|$ZLVN_SWEEP_PROFILES|" != *"|$profile|"* ]]; then continue; fi
    session="profile:$profile"
    rm -rf "$work/phone"
    cp -r "$work/fresh" "$work/phone"
    if ! "$child" "$work/phone" "$session" record >"$work/record" 2>"$work/stderr"; then
      echo "MISBEHAVED: $phone, $profile: the session without faults failed ($(tail -n 1 "$work/stderr"))"
      bad=$((bad + 1))
      continue
    fi
    mapfile -t calls < <(sed -n 's/^call //p' "$work/record")
    echo "$phone, $profile: ${#calls[@]} calls"
    p_runs=0
    p_bad=0
    for call in "${calls[@]}"; do
      covered[$call]=1
      for mode in once always; do
        p_runs=$((p_runs + 1))
        sweep_one "$session" "$call" "$mode" || p_bad=$((p_bad + 1))
      done
    done
    runs=$((runs + p_runs))
    bad=$((bad + p_bad))
    summary+=("$(printf '  %-14s %-24s %4d runs, %3d misbehaved' "$phone" "$profile" "$p_runs" "$p_bad")")
  done
done

echo "calls covered (${#covered[@]}): $(printf '%s\n' "${!covered[@]}" | sort | tr '\n' ' ')"
echo "per profile:"
printf '%s\n' "${summary[@]}"
echo "$runs runs, $bad misbehaved"
[ $bad -eq 0 ]
