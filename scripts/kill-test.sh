#!/usr/bin/env bash
# Ends the real zelvanet at random moments of a session and checks that nothing of the
# phone is lost, for every quick-start profile on every simulated phone.
#
#   bash scripts/kill-test.sh [N]      N runs, 200 by default
#
# The runs go round the combinations of phone profile (platform/sim/profiles) and
# quick-start slot 1 to 5 in turn; a slot the phone's first run leaves empty is left out.
# Each run copies a simulated phone fresh from its first run, starts zelvanet on it
# (offscreen) with its own automation driving one session (ZELVANET_AUTOMATE=session:
# start-up, connect the slot's profile, hold ZLVN_KILL_HOLD_MS, disconnect, quit) and
# kills it at a random moment of that whole run: start-up, session start, running, session stop or shut-down. Then the
# recorders' backup files (registry.backup, registry_connmgr.backup) must read back
# whole, zelvanet must start again (a plain start-up, no session) and end cleanly, and
# afterwards the whole phone must equal the fresh one: the registry outside the program's
# own key and the devices' live state (forwarding, translation, cellular data, radios,
# Bluetooth, USB function, DTPT, ActiveSync, Wi-Fi power and connection mode, WiMAX,
# power requirements; see tests/support/WholePhone.h).
#
# Each leak (an entry changed, or a backup file damaged) is printed with what it was and
# what it is now. Leaks matching known_engine_faults below are counted apart as known.
# At the end one line per combination gives its runs, leaks, known leaks and failed
# restarts; the last line is "N runs, L leaks, K known, F failed restarts", and the exit
# status is 1 when L or F is not 0.
#
#   ZLVN_KILL_SIGNAL=TERM      a close asked for by SIGTERM instead of SIGKILL (the
#                              program then closes by itself, given ZLVN_KILL_TIMEOUT)
#   ZLVN_KILL_PHONES="a b"     only these phone profiles
#   ZLVN_KILL_SLOTS="1 2"      only these slots
#
# Uses an existing build when ZELVANET_BUILD_DIR names one (ZLVN_NO_BUILD=1: as it is).
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-dir.sh
runs="${1:-200}"
hold="${ZLVN_KILL_HOLD_MS:-1500}"
limit="${ZLVN_KILL_TIMEOUT:-120}"  # seconds a start-up and shut-down may take at most
signal="${ZLVN_KILL_SIGNAL:-KILL}"
read -r -a slots <<<"${ZLVN_KILL_SLOTS:-1 2 3 4 5}"
if [ -n "${ZLVN_KILL_PHONES:-}" ]; then
  read -r -a phones <<<"$ZLVN_KILL_PHONES"
else
  phones=()
  for f in platform/sim/profiles/*.phone; do phones+=("$(basename "$f" .phone)"); done
fi

# Leaks the engine still leaves, each "phone|slot|start of the leak line" with "*" for
# any phone or slot, and the fault behind it. These belong to the engine's own fixes:
# counted as known, they do not fail the run. Remove a line once its leak is gone.
known_engine_faults=()  # none now: every profile gives the whole phone back

zlvn_build --known zelvanet zlvn-device zlvn_harness zlvn_lang_files zlvn_skin_files zlvn_bundle_file

work=$(mktemp -d /tmp/zlvn-kill-XXXXXX)
trap 'rm -rf "$work"' EXIT
zlvn_program_env

now_ms() { date +%s%3N; }

is_known() {  # phone slot line
  local entry
  for entry in "${known_engine_faults[@]}"; do
    IFS='|' read -r k_phone k_slot k_line <<<"$entry"
    [ "$k_phone" != "*" ] && [ "$k_phone" != "$1" ] && continue
    [ "$k_slot" != "*" ] && [ "$k_slot" != "$2" ] && continue
    [[ "$3" == "$k_line"* ]] && return 0
  done
  return 1
}

declare -A whole=() name=() c_runs=() c_leaks=() c_known=() c_failed=()
combos=()

# The automated session of one combination to its end, once: how long a whole run takes,
# the profile's name, and that it is clean. Returns 1 when the slot is empty.
prepare() {
  local phone=$1 slot=$2 key="$1:$2" fresh="$work/fresh-$1"
  if [ ! -d "$fresh" ]; then
    # The phone as the program's first run leaves it: the wizard answered by default,
    # the quick-start profiles made, a vendor Wi-Fi driver installed where it is needed.
    "$device" create "$fresh" --profile "$phone" >/dev/null || exit 2
    if ! ZELVANET_PHONE="$fresh" ZELVANET_QUIT_AFTER_STARTUP=1 timeout -s KILL "$limit" "$program" \
        >/dev/null 2>"$work/err"; then
      echo "$phone: the first run failed: $(tail -n 1 "$work/err")"
      exit 2
    fi
    "$harness" snapshot "$fresh" "$work/before-$phone" || exit 2
  fi
  rm -rf "$work/phone"
  cp -r "$fresh" "$work/phone"
  local start
  start=$(now_ms)
  ZELVANET_PHONE="$work/phone" ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_PROFILE="$slot" \
    ZELVANET_AUTOMATE_HOLD_MS="$hold" timeout -s KILL "$limit" "$program" >"$work/out" 2>"$work/err"
  local rc=$?
  if grep -q "profile slot $slot is empty" "$work/out"; then return 1; fi
  whole[$key]=$(( $(now_ms) - start ))
  name[$key]=$(sed -n 's/.* session "\(.*\)" active.*/\1/p' "$work/out" | head -n 1)
  [ -z "${name[$key]}" ] && name[$key]="slot $slot"
  if [ $rc -ne 0 ]; then
    echo "$phone, ${name[$key]}: the automated session without a kill failed (exit $rc): $(grep FAILED "$work/out" | head -n 1)"
  fi
  if ! "$harness" compare "$work/phone" "$work/before-$phone" >"$work/left"; then
    echo "$phone, ${name[$key]}: a whole session without a kill leaves the phone changed:"
    sed 's/^/  /' "$work/left"
  fi
  return 0
}

for phone in "${phones[@]}"; do
  for slot in "${slots[@]}"; do combos+=("$phone:$slot"); done
done

total_leaks=0
total_known=0
total_failed=0
done_runs=0
i=0
while [ $done_runs -lt "$runs" ] && [ ${#combos[@]} -gt 0 ]; do
  key=${combos[$((i % ${#combos[@]}))]}
  IFS=: read -r phone slot <<<"$key"
  if [ -z "${whole[$key]+set}" ]; then
    if ! prepare "$phone" "$slot"; then
      # An empty slot on this phone: the combination goes.
      combos=("${combos[@]:0:$((i % ${#combos[@]}))}" "${combos[@]:$((i % ${#combos[@]} + 1))}")
      continue
    fi
    c_runs[$key]=0; c_leaks[$key]=0; c_known[$key]=0; c_failed[$key]=0
  fi
  i=$((i + 1))
  done_runs=$((done_runs + 1))
  c_runs[$key]=$((c_runs[$key] + 1))

  rm -rf "$work/phone"
  cp -r "$work/fresh-$phone" "$work/phone"
  at=$(( (RANDOM << 15 | RANDOM) % (whole[$key] + 1) ))
  ZELVANET_PHONE="$work/phone" ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_PROFILE="$slot" \
    ZELVANET_AUTOMATE_HOLD_MS="$hold" "$program" >"$work/out" 2>"$work/err" &
  pid=$!
  sleep "$(printf '%d.%03d' $((at / 1000)) $((at % 1000)))"
  kill -"$signal" "$pid" 2>/dev/null
  if [ "$signal" != KILL ]; then
    # The close runs by itself; only a hang is cut short.
    ( sleep "$limit"; kill -KILL "$pid" 2>/dev/null ) &
    watchdog=$!
    wait "$pid" 2>/dev/null
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
  else
    wait "$pid" 2>/dev/null
  fi
  # The automation prints a line per step: the last one says where the kill came.
  during=$(tail -n 1 "$work/out")
  what="$phone, ${name[$key]}, run $done_runs (SIG$signal after $at ms, ${during:-during start-up})"

  leaked=0
  known=0
  if ! "$harness" backups "$work/phone" >"$work/backups"; then
    grep damaged "$work/backups" | sed "s|^|$what: |"
    leaked=$((leaked + $(grep -c damaged "$work/backups")))
  fi
  if ! ZELVANET_PHONE="$work/phone" ZELVANET_QUIT_AFTER_STARTUP=1 timeout -s KILL "$limit" "$program" \
      >/dev/null 2>"$work/err"; then
    echo "$what: the restart failed: $(tail -n 1 "$work/err")"
    c_failed[$key]=$((c_failed[$key] + 1))
    total_failed=$((total_failed + 1))
  fi
  if ! "$harness" compare "$work/phone" "$work/before-$phone" >"$work/left"; then
    while IFS= read -r line; do
      [[ "$line" == leak:* ]] || continue
      if is_known "$phone" "$slot" "${line#leak: }"; then
        known=$((known + 1))
        [ "${ZLVN_KILL_SHOW_KNOWN:-0}" = 1 ] && echo "$what: known $line"
      else
        leaked=$((leaked + 1))
        echo "$what: $line"
      fi
    done <"$work/left"
  fi
  c_leaks[$key]=$((c_leaks[$key] + leaked))
  c_known[$key]=$((c_known[$key] + known))
  total_leaks=$((total_leaks + leaked))
  total_known=$((total_known + known))
  [ $((done_runs % 20)) -eq 0 ] && echo "... $done_runs runs" >&2
done

echo "per profile (SIG$signal; a whole session's length in ms):"
for key in "${!c_runs[@]}"; do
  IFS=: read -r phone slot <<<"$key"
  printf '  %-14s %-24s %5d ms: %3d runs, %3d leaks, %3d known, %d failed restarts\n' "$phone" \
    "${name[$key]}" "${whole[$key]}" "${c_runs[$key]}" "${c_leaks[$key]}" "${c_known[$key]}" "${c_failed[$key]}"
done | sort
echo "$done_runs runs, $total_leaks leaks, $total_known known, $total_failed failed restarts"
[ $total_leaks -eq 0 ] && [ $total_failed -eq 0 ]
