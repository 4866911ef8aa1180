#!/usr/bin/env bash
# Makes every platform call that start-up, a session and shut-down ask the simulated
# phone about fail in turn, once and always, and checks each run: no crash, no hang, the
# session idle after Disconnect, and the registry outside the program's key as before
# (after the run itself, else at the latest after the next start-up).
#
#   bash scripts/fault-sweep.sh [TARGET...]
#
# The runs are engine-level children (tests/harness/FaultChild.cpp: the engine objects
# started and destroyed as the program does, on a virtual clock), one per call and mode,
# for sessions from the cellular line to each TARGET adapter (default: Wi-Fi, USB and
# Bluetooth of the generic phone). The calls come from a recording run of each session.
# Prints the calls covered and every run that misbehaved; exits 1 when one did.
# Uses an existing build when ZELVANET_BUILD_DIR names one.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${ZELVANET_BUILD_DIR:-build}"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(TNETW12511 RNDISFN1 BTPAN1)
limit="${ZLVN_SWEEP_TIMEOUT:-60}"  # seconds before a run counts as a hang

if [ -z "${ZELVANET_BUILD_DIR:-}" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
fi
cmake --build "$build" --target zlvn_fault_child zlvn_harness zlvn-device >/dev/null || exit 2
child="$build/tests/harness/zlvn_fault_child"
harness="$build/tests/harness/zlvn_harness"

work=$(mktemp -d /tmp/zlvn-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/tools/device/zlvn-device" create "$work/fresh" --profile generic >/dev/null || exit 2
"$harness" snapshot "$work/fresh" "$work/before" || exit 2

runs=0
bad=0
declare -A covered=()

# One run: a fresh phone, the session with CALL failing, then the checks. Prints one line
# when something is wrong and returns 1.
sweep_one() {
  local target=$1 call=$2 mode=$3 phone="$work/phone" out rc problem=""
  rm -rf "$phone"
  cp -r "$work/fresh" "$phone"
  out=$(timeout -s KILL "$limit" "$child" "$phone" "$target" "$call" "$mode" 2>"$work/stderr")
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
    if ! timeout -s KILL "$limit" "$child" "$phone" "$target" recover >/dev/null 2>"$work/stderr"; then
      problem="the next start-up failed ($(tail -n 1 "$work/stderr"))"
    elif ! "$harness" compare "$phone" "$work/before" >"$work/left-after"; then
      problem="rollback incomplete even after the next start-up: $(head -n 3 "$work/left-after" | tr '\n' ' ')"
    else
      echo "  note: $target $call $mode: given back only at the next start-up ($(wc -l <"$work/left") values)"
    fi
  fi
  if [ -n "$problem" ]; then
    echo "MISBEHAVED: $target $call $mode: $problem"
    return 1
  fi
  return 0
}

for target in "${targets[@]}"; do
  phone="$work/phone"
  rm -rf "$phone"
  cp -r "$work/fresh" "$phone"
  if ! "$child" "$phone" "$target" record >"$work/record" 2>"$work/stderr"; then
    echo "MISBEHAVED: $target: the session without faults failed ($(tail -n 1 "$work/stderr"))"
    bad=$((bad + 1))
    continue
  fi
  mapfile -t calls < <(sed -n 's/^call //p' "$work/record")
  echo "session Cellular Line -> $target: ${#calls[@]} calls"
  for call in "${calls[@]}"; do
    covered[$call]=1
    for mode in once always; do
      runs=$((runs + 1))
      sweep_one "$target" "$call" "$mode" || bad=$((bad + 1))
    done
  done
done

echo "calls covered (${#covered[@]}): $(printf '%s\n' "${!covered[@]}" | sort | tr '\n' ' ')"
echo "$runs runs, $bad misbehaved"
[ $bad -eq 0 ]
