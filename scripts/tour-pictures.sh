#!/usr/bin/env bash
# Makes the pictures of the README again: runs the guided tour (scripts/run.sh without a
# display, on a fresh phone) and copies a few of its numbered pictures to docs/pictures.
# ZELVANET_BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u ZELVANET_PHONE ZELVANET_SNAPSHOT_DIR="$shots" \
  bash scripts/run.sh | tee "$shots/tour.txt"

mkdir -p docs/pictures
copy() {  # copy NUMBER-OR-PATTERN NAME
  local file
  file="$(ls "$shots"/$1.png 2>/dev/null | head -n 1)"
  if [ -z "$file" ]; then
    echo "tour-pictures: the tour made no picture $1" >&2
    exit 1
  fi
  cp "$file" "docs/pictures/$2.png"
}
# The wizard page with the network key: a question, found by its line.
key="$(grep -m1 -E '^[0-9]+ question: .*network key\.' "$shots/tour.txt" | cut -d' ' -f1)"
copy "${key:-none}-question" tour-wizard-key
copy "[0-9][0-9]-main-window" tour-main-window
copy "[0-9][0-9]-panel" tour-connection-panel
copy "[0-9][0-9]-statistics-Overview" tour-statistics
copy "[0-9][0-9]-dhcp-status" tour-dhcp-status
copy "[0-9][0-9]-clients" tour-clients
copy "[0-9][0-9]-client-blocked" tour-client-blocked
copy "[0-9][0-9]-join-code" tour-join-code
copy "[0-9][0-9]-port-mapping-edit" tour-port-mapping
echo "Pictures in docs/pictures:"
ls docs/pictures
