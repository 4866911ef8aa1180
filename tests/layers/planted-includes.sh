#!/usr/bin/env bash
# The layer check must fail on each kind of include it forbids: planted one at a time
# into a copy of the engine, each must be reported, and the untouched copy must pass.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/scripts" "$work/"
folders=(core settings drivers connmgr monitor wifi interfaces sharing)
for f in "${folders[@]}"; do cp -r "$src/$f" "$work/"; done

bash "$work/scripts/check-layers.sh" >/dev/null || { echo "untouched engine fails"; exit 1; }

cases=(
  'drivers/NatDriver.cpp|#include "sharing/TCPIP.h"'
  'core/Object.cpp|#include "settings/Options.h"'
  'monitor/Power.cpp|#include "connmgr/ConnMgr.h"'
  'connmgr/ConnMgr.cpp|#include "wifi/Wifi.h"'
  'monitor/Battery.cpp|#include <QString>'
  'sharing/TCPIP.cpp|#include "ui/Lang.h"'
)
failed=0
for c in "${cases[@]}"; do
  file=${c%%|*}; line=${c#*|}
  cp "$src/$file" "$work/$file"
  echo "$line" >> "$work/$file"
  if bash "$work/scripts/check-layers.sh" >/dev/null; then
    echo "not caught: $line in $file"; failed=1
  fi
  cp "$src/$file" "$work/$file"
done
(( failed )) && exit 1
echo "every planted include was caught"
