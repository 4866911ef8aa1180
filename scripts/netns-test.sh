#!/usr/bin/env bash
# Real packets through the real zelvanet on the Linux host backend, between three network
# namespaces this script makes and removes however it ends:
#
#   client (eth0) <-veth-> (zcl0) router (zup0) <-veth-> (eth0) upstream 198.51.100.1
#
# In the router namespace the program runs headless (--host) with zup0 as its cellular
# source and zcl0 as its USB target, started and stopped by its own session automation.
# Checked and printed, each: the client's lease is from the profile's range; the client
# pings the upstream and the upstream sees the router's address; a port mapping added to
# the program's registry while the session runs is reachable from the upstream; the NAT
# view lists the client's connections; the statistics' counters move; after Disconnect,
# and after a SIGKILL mid-session and a plain start, the router namespace's ruleset,
# forwarding values, addresses and processes are exactly as before. The last line is
# "time to first ping: N ms", from the tap on the profile to the client's first answer.
# Also: without CAP_NET_ADMIN nothing changes, and a target that goes away mid-session
# stops the session.
#
#   bash scripts/netns-test.sh
#
# Exit status 0: all held; 1: a check failed; 2: the program could not be run; 77: this
# machine cannot run it (not root, no ip netns, a tool missing), nothing was run.
# Uses an existing build when ZELVANET_BUILD_DIR names one (ZLVN_NO_BUILD=1: as it is).
set -uo pipefail
cd "$(dirname "$0")/.."
build="${ZELVANET_BUILD_DIR:-build}"
limit="${ZLVN_NETNS_TIMEOUT:-90}"  # seconds one run of the program may take at most

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "no ip (iproute2)"
for tool in udhcpc busybox curl ping; do
  command -v "$tool" >/dev/null || skip "no $tool (bash scripts/setup.sh installs it)"
done
[ -x /usr/sbin/dnsmasq ] || command -v dnsmasq >/dev/null || skip "no dnsmasq (Debian dnsmasq-base)"
probe="zlvnprobe$$"
ip netns add "$probe" 2>/dev/null || skip "ip netns cannot make a network namespace here"
ip netns del "$probe"

if [ -z "${ZELVANET_BUILD_DIR:-}" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
fi
if [ "${ZLVN_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" -j2 --target zelvanet zlvn-device >/dev/null || exit 2
fi
program="$build/app/zelvanet"
device="$build/tools/device/zlvn-device"
[ -x "$program" ] && [ -x "$device" ] || exit 2

tag="zl$$"
C="${tag}c" R="${tag}r" U="${tag}u"
work=$(mktemp -d /tmp/zlvn-netns-test-XXXXXX)
running=""
cleanup() {
  [ -n "$running" ] && kill -KILL "$running" 2>/dev/null
  for ns in "$C" "$R" "$U"; do
    if ip netns list | grep -qw "$ns"; then
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
      ip netns del "$ns" 2>/dev/null
    fi
  done
  [ -n "${ZLVN_NETNS_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

export QT_QPA_PLATFORM=offscreen ZELVANET_PROFILES="$PWD/platform/host/profiles"
# Every request of the checks goes between the namespaces, never to a proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
unset ZELVANET_QUIT_AFTER_STARTUP ZELVANET_SNAPSHOT_DIR ZELVANET_AUTOMATE
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The three namespaces and their two cables; the router's target has no address yet.
for ns in "$C" "$R" "$U"; do ip netns add "$ns" && ip -n "$ns" link set lo up || exit 2; done
ip -n "$R" link add zup0 type veth peer name eth0 netns "$U" || exit 2
ip -n "$R" link add zcl0 type veth peer name eth0 netns "$C" || exit 2
ip -n "$U" addr add 198.51.100.1/24 dev eth0 && ip -n "$U" link set eth0 up &&
  ip -n "$R" addr add 198.51.100.2/24 dev zup0 && ip -n "$R" link set zup0 up &&
  ip -n "$R" route add default via 198.51.100.1 && ip -n "$R" link set zcl0 up &&
  ip -n "$C" link set eth0 up || exit 2

# The upstream counts what reaches it by source, and serves a page; so does the client.
mkdir -p "$work/up" "$work/client"
echo "upstream page" >"$work/up/index.html"
echo "client page" >"$work/client/index.html"
ip netns exec "$U" sh -c 'nft -f - <<EOF
table ip probe {
  chain input {
    type filter hook input priority 0; policy accept;
    icmp type echo-request ip saddr 198.51.100.2 counter
    ip saddr != 198.51.100.0/24 counter
  }
}
EOF' || exit 2
ip netns exec "$U" busybox httpd -p 80 -h "$work/up" || exit 2
ip netns exec "$C" busybox httpd -p 80 -h "$work/client" || exit 2

# The router's state as the checks compare it: ruleset, forwarding, addresses, processes.
snapshot() {
  ip netns exec "$R" nft list ruleset
  ip netns exec "$R" sh -c 'grep -H . /proc/sys/net/ipv4/conf/*/forwarding /proc/sys/net/ipv4/ip_forward'
  ip -n "$R" -4 -o addr show | awk '{print $2, $4}'
  ip netns pids "$R" | wc -l
}
same_as_before() {
  snapshot >"$work/after"
  if diff -u "$work/before" "$work/after" >"$work/diff"; then
    echo "$1: router namespace exactly as before (ruleset, forwarding, addresses, processes)"
  else
    fail "$1: the router namespace changed:"
    cat "$work/diff"
  fi
}

folder="$work/host"
settings='HKLM\Software\Quarnel\Zelvanet'
"$device" create "$folder" --profile host >/dev/null &&
  "$device" --phone "$folder" reg set "$settings\\Host\\Interfaces\\zup0" --string cellular >/dev/null &&
  "$device" --phone "$folder" reg set "$settings\\Host\\Interfaces\\zcl0" --string usb >/dev/null &&
  "$device" --phone "$folder" reg set "$settings\\Logger\\Save" --dword 1 >/dev/null || exit 2

run() {  # run NAME ENV...: the program in the router namespace, in the background
  local name=$1
  shift
  ip netns exec "$R" env "$@" timeout -s KILL "$limit" "$program" --host "$folder" \
    >"$work/$name.out" 2>"$work/$name.err" &
  running=$!
}
wait_line() {  # wait_line NAME PATTERN SECONDS
  local deadline=$(( $(date +%s) + $3 ))
  while ! grep -qE "$2" "$work/$1.out" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    kill -0 "$running" 2>/dev/null || grep -qE "$2" "$work/$1.out" || return 1
    sleep 0.02
  done
}

snapshot >"$work/before"

# Without CAP_NET_ADMIN: one line, code 2, and nothing changed (not even the folder made).
if command -v setpriv >/dev/null; then
  ip netns exec "$R" setpriv --bounding-set -net_admin --inh-caps -net_admin \
    "$program" --host "$work/unprivileged" >"$work/unprivileged.out" 2>&1
  code=$?
  if [ "$code" = 2 ] && [ "$(wc -l <"$work/unprivileged.out")" = 1 ] && [ ! -e "$work/unprivileged" ]; then
    echo "without CAP_NET_ADMIN: exit 2, \"$(cat "$work/unprivileged.out")\""
  else
    fail "without CAP_NET_ADMIN the program ended with $code: $(cat "$work/unprivileged.out")"
  fi
  same_as_before "without CAP_NET_ADMIN"
fi

# First start: the first-run setup makes the quick-start profiles; it names their slots.
run setup ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_PROFILE=5
wait "$running"
running=""
slot=$(sed -n 's/.*main-window: .*profiles: \(.*\)$/\1/p' "$work/setup.out" | tr ',' '\n' |
  sed -n 's/^ *\([1-5]\) Cellular to USB$/\1/p' | head -n 1)
if [ -z "$slot" ]; then
  echo "the host offered no \"Cellular to USB\" profile:"
  cat "$work/setup.out" "$work/setup.err"
  exit 2
fi
echo "setup: quick-start profile $slot is \"Cellular to USB\""
same_as_before "first start"

# The session: the client asks for a lease from before the tap, as a plugged-in one does.
ip netns exec "$C" udhcpc -i eth0 -f -q -n -t 60 -T 1 -A 1 -s /etc/udhcpc/default.script \
  >"$work/udhcpc.out" 2>&1 &
run session ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_PROFILE="$slot" ZELVANET_AUTOMATE_HOLD_MS=15000
wait_line session 'main-window:' 30 || { cat "$work/session.out" "$work/session.err"; exit 2; }
tapped=$(ms)
first_ping=""
deadline=$(( $(date +%s) + 30 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
  if ip -n "$C" -4 -o addr show eth0 | grep -q inet &&
    ip netns exec "$C" ping -c 1 -W 1 -n 198.51.100.1 >/dev/null 2>&1; then
    first_ping=$(( $(ms) - tapped ))
    break
  fi
  sleep 0.02
done
wait_line session 'session:' 30 || true
lease=$(ip -n "$C" -4 -o addr show eth0 | awk '{print $4}' | cut -d/ -f1)
first=$("$device" --phone "$folder" reg get 'HKLM\Comm\ConnectionSharing\DhcpAllocationStartRange' | grep -o '[0-9]*$')
last=$("$device" --phone "$folder" reg get 'HKLM\Comm\ConnectionSharing\DhcpAllocationEndRange' | grep -o '[0-9]*$')
target=$(sed -n 's/.*target RNDISFN1 \([0-9.]*\)\/.*/\1/p' "$work/session.out")
if [ -n "$lease" ] && [ "${lease%.*}" = "${target%.*}" ] && [ "${lease##*.}" -ge "${first:-1}" ] &&
  [ "${lease##*.}" -le "${last:-254}" ]; then
  echo "lease: the client has $lease, in the profile's range ${target%.*}.$first-$last"
else
  fail "lease: the client has '${lease}', not in ${target%.*}.${first}-${last}"
fi
if [ -n "$first_ping" ]; then
  translated=$(ip netns exec "$U" nft list chain ip probe input | grep 'echo-request' | grep -o 'packets [0-9]*')
  untranslated=$(ip netns exec "$U" nft list chain ip probe input | grep '!=' | grep -o 'packets [0-9]*')
  if [ "$translated" != "packets 0" ] && [ "$untranslated" = "packets 0" ]; then
    echo "ping: the client reaches 198.51.100.1; the upstream sees only the router's 198.51.100.2 ($translated)"
  else
    fail "ping: the upstream saw untranslated packets ($untranslated) or none from the router ($translated)"
  fi
else
  fail "ping: the client never reached 198.51.100.1"
fi

# A port mapping added while the session runs, as the port-mapping list writes it.
map="HKLM\\Comm\\ConnectionSharing\\Servers\\web"
"$device" --phone "$folder" reg set "$map\\Port" --dword 8080 >/dev/null &&
  "$device" --phone "$folder" reg set "$map\\Protocol" --string TCP >/dev/null &&
  "$device" --phone "$folder" reg set "$map\\InternalName" --string "$lease" >/dev/null &&
  "$device" --phone "$folder" reg set "$map\\InternalPort" --dword 80 >/dev/null &&
  "$device" --phone "$folder" reg set "$map\\IsEnabled" --dword 1 >/dev/null || fail "the mapping was not written"
page=""
for _ in $(seq 1 40); do
  page=$(ip netns exec "$U" curl -s --max-time 1 http://198.51.100.2:8080/ 2>/dev/null) && [ -n "$page" ] && break
  sleep 0.1
done
if [ "$page" = "client page" ]; then
  echo "port mapping: TCP 8080 on 198.51.100.2 reaches the client's port 80 from the upstream"
else
  fail "port mapping: the upstream got '$page' from 198.51.100.2:8080"
fi
got=$(ip netns exec "$C" curl -s --max-time 3 http://198.51.100.1/ 2>/dev/null)
[ "$got" = "upstream page" ] || fail "the client could not fetch the upstream's page ('$got')"

if ! wait_line session 'hold:' 40; then
  fail "the session was not held to its end:"
  cat "$work/session.out"
fi
hold=$(grep 'hold:' "$work/session.out")
nat=$(echo "$hold" | sed -n 's/.*NAT view: \(.*\)$/\1/p')
if echo "$nat" | grep -q "TCP $lease:80 -> .* in" && echo "$nat" | grep -q "TCP $lease:[0-9]* -> 198.51.100.1:80 out"; then
  echo "NAT view: $nat"
else
  fail "NAT view: the client's connections are not listed: '$nat'"
fi
figures=$(echo "$hold" | sed -n 's/.*; target \(in .*\), out .*(\(.*\)); NAT.*/\1 \2/p')
if echo "$hold" | grep -qE 'target in [^(]*\(([0-9.]+ kB|[0-9.]+ MB)\), out [^(]*\(([0-9.]+ kB|[0-9.]+ MB)\)'; then
  echo "statistics: $(echo "$hold" | sed -n 's/.*\(source in .*\); NAT view.*/\1/p')"
else
  fail "statistics: the counters did not move with the traffic: $hold"
fi
wait "$running"
code=$?
running=""
if [ "$code" = 0 ] && grep -q 'disconnect:' "$work/session.out"; then
  echo "disconnect: $(sed -n 's/.*disconnect: //p' "$work/session.out")"
else
  fail "the session run ended with $code:"
  tail -n 5 "$work/session.out" "$work/session.err"
fi
same_as_before "after Disconnect"

# A kill in the middle of a session, then a plain start that does nothing else.
run killed ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_PROFILE="$slot" ZELVANET_AUTOMATE_HOLD_MS=60000
if wait_line killed 'session:.*active' 40 && ip netns exec "$R" nft list table inet zelvanet >/dev/null 2>&1; then
  # The program itself, not the timeout that runs it.
  kill -KILL $(pgrep -P "$running") "$running" 2>/dev/null
  wait "$running" 2>/dev/null
  running=""
  sleep 0.2
  echo "SIGKILL mid-session: the program was killed with its table and DHCP server in place"
else
  fail "the session to be killed did not start"
  cat "$work/killed.out"
fi
run plain ZELVANET_QUIT_AFTER_STARTUP=1
wait "$running"
running=""
grep 'put back' "$work/plain.err" | sed 's/^zelvanet: /plain start: /'
same_as_before "after SIGKILL and a plain start"

# The client's cable pulled mid-session: the session stops and gives everything back.
run vanished ZELVANET_AUTOMATE=session ZELVANET_AUTOMATE_PROFILE="$slot" ZELVANET_AUTOMATE_HOLD_MS=60000
if wait_line vanished 'session:.*active' 40; then
  ip -n "$R" link del zcl0
  wait "$running"
  running=""
  log="$folder/Program Files/Zelvanet/log.txt"
  # The user is told (an error box, which the automation counts as its own failure).
  if grep -aq 'zcl0 went away' "$log" && grep -q 'went away during the session' "$work/vanished.out" &&
    ! ip netns exec "$R" nft list table inet zelvanet >/dev/null 2>&1 &&
    [ "$(ip netns exec "$R" cat /proc/sys/net/ipv4/conf/zup0/forwarding)" = 0 ] &&
    [ "$(ip netns pids "$R" | wc -l)" = 0 ]; then
    echo "target gone mid-session: the session stopped; no table, forwarding off, no DHCP server"
  else
    fail "target gone mid-session: the session did not stop cleanly:"
    tail -n 4 "$work/vanished.out"
  fi
else
  fail "the session whose target goes away did not start"
fi

[ "$failed" = 0 ] || exit 1
echo "time to first ping: $first_ping ms"
