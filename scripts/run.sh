#!/usr/bin/env bash
# Sets up what is missing, builds the program and what it needs, and runs zelvanet on the
# simulated phone.
#
# With a display: starts zelvanet in a window on the default phone ($ZELVANET_PHONE, or
# the per-user phone).
#
# Without a display: the guided tour (ZELVANET_AUTOMATE=tour, app/Automation.h) on Qt's
# offscreen platform, on a fresh phone in <build>/tour/phone (or on $ZELVANET_PHONE): first
# start, "Cellular to Wifi", a client joins, the connection panel, the statistics pages,
# the NAT and DHCP views, a port mapping added, Disconnect, shut-down. One line per step;
# numbered pictures in <build>/tour (or $ZELVANET_SNAPSHOT_DIR); the program's log in the
# phone's "Program Files/Zelvanet/log.txt". Afterwards the phone's network configuration
# must be what it was before. Exit status: 0, or non-zero when a step or that check failed.
#
# ZELVANET_BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZELVANET_BUILD_DIR:-build}"

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Only what the program needs: itself, the companion, the phone control tool and the
# generated language and skin files (targets that do not exist yet are skipped).
targets=()
for t in zelvanet zlvn_cprog zlvn-device zlvn_lang_files zlvn_skin_files; do
  if ninja -C "$build" -t query "$t" >/dev/null 2>&1; then targets+=("$t"); fi
done
cmake --build "$build" --target "${targets[@]}"

program="$build/app/zelvanet"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

device="$build/tools/device/zlvn-device"
tour="$(cd "$build" && pwd)/tour"
shots="${ZELVANET_SNAPSHOT_DIR:-$tour}"
phone="${ZELVANET_PHONE:-}"
mkdir -p "$tour" "$shots"
rm -f "$shots"/[0-9][0-9]-*.png
if [ -z "$phone" ]; then
  phone="$tour/phone"
  rm -rf "$phone"
  "$device" create "$phone" --profile generic >/dev/null
  # A fresh phone keeps the program's log file, so that the session can be read afterwards.
  "$device" --phone "$phone" reg set 'HKLM\Software\Quarnel\Zelvanet\Logger\Save' --dword 1 >/dev/null
fi

# The phone's network configuration: every registry value outside the program's own key,
# and the state the phone tool reports. Left out, as not configuration: the DHCP
# allocator's own lease bookkeeping, the router switch that the program sets on purpose
# after every rollback, and keys without values.
configuration() {
  for key in 'HKLM\Comm' 'HKLM\Software' 'HKLM\System' 'HKCU\ControlPanel' 'HKCU\Software'; do
    "$device" --phone "$phone" reg dump "$key" 2>/dev/null || true
  done | awk '
    /^\[/ { key = $0
            skip = index(key, "[HKLM\\Software\\Quarnel\\Zelvanet") == 1 ||
                   index(key, "[HKLM\\Comm\\ConnectionSharing\\Addresses") == 1 ||
                   index(key, "[HKLM\\Comm\\ConnectionSharing\\InternalExposedHost\\LastDHCPAddress]") == 1
            next }
    skip { next }
    /^    IPInitializeRouter = / { next }
    { print key $0 }'
  "$device" --phone "$phone" status |
    grep -E '^(radios|bluetooth|USB function|cellular|sharing|screen|clients):|^  [^ ].*B/s' || true
}

before="$tour/configuration.before"
after="$tour/configuration.after"
configuration >"$before"

echo "The tour on the phone $phone (pictures in $shots):"
status=0
QT_QPA_PLATFORM=offscreen ZELVANET_PHONE="$phone" ZELVANET_SNAPSHOT_DIR="$shots" \
  ZELVANET_AUTOMATE=tour "$program" "$@" 2> >(grep -v '^QStandardPaths:' >&2) || status=$?

configuration >"$after"
if ! diff -u "$before" "$after" >"$tour/configuration.diff"; then
  echo "The phone's network configuration differs from before the session:"
  cat "$tour/configuration.diff"
  [ "$status" -ne 0 ] || status=4
else
  echo "The phone's network configuration is as before the session."
fi
log="$phone/Program Files/Zelvanet/log.txt"
[ -f "$log" ] && echo "The program's log: $log"
if [ "$status" -ne 0 ]; then
  echo "The tour failed (exit status $status)."
fi
exit "$status"
