#!/usr/bin/env bash
# Whole sessions of the real zelvanet, keep-alive in ping mode and in HTTP mode, each in a
# network namespace of its own that has nothing but loopback. The simulated phone must
# find every answer there: its names come from its own hosts table and the hosts beyond
# its data connection are its own simulated internet. Each run starts with the default
# keep-alive target on a fresh phone (interval 5 s, the shortest), and its log must show answered
# keep-alive rounds and no failed name resolution, ping or fetch.
#
#   bash scripts/netns-keepalive.sh
#
# Exit status 0: every mode passed; 1: one did not (its log lines are printed); 2: the
# program could not be run; 77: this machine cannot make a network namespace (not root,
# or no unshare), nothing was run.
#
# Uses an existing build when ZELVANET_BUILD_DIR names one (ZLVN_NO_BUILD=1: as it is).
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-dir.sh
hold="${ZLVN_NETNS_HOLD_MS:-6500}"
limit="${ZLVN_NETNS_TIMEOUT:-120}"  # seconds a whole run may take at most

if [ "$(id -u)" != 0 ]; then
  echo "skipped: a network namespace needs root"
  exit 77
fi
if ! command -v unshare >/dev/null || ! unshare -n true 2>/dev/null; then
  echo "skipped: unshare -n cannot make a network namespace here"
  exit 77
fi
zlvn_build zelvanet zlvn-device

work=$(mktemp -d /tmp/zlvn-netns-XXXXXX)
trap '[ -n "${ZLVN_NETNS_KEEP:-}" ] || rm -rf "$work"' EXIT
zlvn_program_env

# The namespace lives as long as the program: unshare makes it, lo comes up in it, and it
# goes when the program ends.
in_namespace() {
  unshare -n sh -c 'if command -v ip >/dev/null; then ip link set lo up; fi; exec "$@"' sh "$@"
}

failed=0
for mode in ping http; do
  phone="$work/$mode"
  "$device" create "$phone" --profile generic >/dev/null || exit 2
  settings='HKLM\Software\Quarnel\Zelvanet'
  "$device" --phone "$phone" reg set "$settings\\Logger\\Save" --dword 1 >/dev/null &&
    "$device" --phone "$phone" reg set "$settings\\KeepAlive\\Enabled" --dword 1 >/dev/null &&
    "$device" --phone "$phone" reg set "$settings\\KeepAlive\\Interval" --dword 5 >/dev/null &&
    "$device" --phone "$phone" reg set "$settings\\KeepAlive\\Mode" --string "$mode" >/dev/null || exit 2

  ZELVANET_PHONE="$phone" ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_HOLD_MS="$hold" \
    in_namespace timeout -s KILL "$limit" "$program" >"$work/$mode.out" 2>"$work/$mode.err"
  code=$?
  log="$phone/Program Files/Zelvanet/log.txt"
  if [ "$code" != 0 ] || [ ! -f "$log" ]; then
    echo "$mode: the session did not run to its end (exit $code):"
    tail -n 5 "$work/$mode.out" "$work/$mode.err"
    failed=1
    continue
  fi
  if [ "$mode" = ping ]; then
    answered=$(grep -c 'Ping :: www\.example\.com :: [0-9]* ms' "$log")
  else
    answered=$(grep -c 'Http :: http://www\.example\.com/ :: [0-9]* bytes' "$log")
  fi
  unanswered=$(grep -E 'Name resolution :: |(Ping|Http) :: .* :: (fail|timeout)' "$log")
  echo "$mode: $answered keep-alive rounds answered in a namespace with only loopback" \
    "($(grep -cE 'Name resolution :: |(Ping|Http) :: ' "$log") keep-alive lines in all)"
  if [ "$answered" -lt 1 ] || [ -n "$unanswered" ]; then
    echo "$mode: FAILED: every round must be answered; the log's keep-alive lines:"
    grep -E 'Name resolution :: |(Ping|Http) :: ' "$log" | head -n 20
    failed=1
  fi
done
exit "$failed"
