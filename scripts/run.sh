#!/usr/bin/env bash
# Sets up what is missing, builds the program and what it needs, and starts zelvanet on
# the default simulated phone ($ZELVANET_PHONE, or the per-user phone) in a window.
# Without a display it runs once on Qt's offscreen platform, writes pictures of its
# windows into <build>/screenshots and ends after start-up.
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
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shots="$(cd "$build" && pwd)/screenshots"
  mkdir -p "$shots"
  echo "No display: running zelvanet offscreen once, through start-up and shut-down."
  QT_QPA_PLATFORM=offscreen ZELVANET_SNAPSHOT_DIR="$shots" ZELVANET_QUIT_AFTER_STARTUP=1 \
    "$program" "$@"
  echo "Pictures of the windows are in $shots"
else
  exec "$program" "$@"
fi
