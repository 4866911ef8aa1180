#!/usr/bin/env bash
# Fails when an engine file includes a folder above its own in the stack, when two
# folders of the same rank include each other, or when the engine reaches for Qt or
# the user interface. Run from anywhere; prints every offending include.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first. Folders of the same rank are independent of each other.
declare -A rank=(
  [platform]=0
  [core]=1
  [settings]=2
  [drivers]=3
  [connmgr]=4 [monitor]=4
  [wifi]=5
  [interfaces]=6
  [sharing]=7
)
engine=(core settings drivers connmgr monitor wifi interfaces sharing)

bad=0
for folder in "${engine[@]}"; do
  own=${rank[$folder]}
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^/">]+).*/\1/' <<<"$text")
    if [[ $text =~ \<Q[A-Za-z]*\> || $text =~ \<Qt ]]; then
      echo "$file:$line: the engine includes Qt: $text"; bad=1; continue
    fi
    [[ -v rank[$target] ]] || {
      case $target in ui|kit|app|tools|companion|tests)
        echo "$file:$line: the engine includes $target/: $text"; bad=1 ;;
      esac
      continue
    }
    [[ $target == "$folder" ]] && continue
    if (( rank[$target] >= own )); then
      echo "$file:$line: $folder (rank $own) includes $target (rank ${rank[$target]}): $text"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done

if (( bad )); then
  echo "The engine's folders must include only folders below their own:"
  echo "  core < settings < drivers < connmgr, monitor < wifi < interfaces < sharing"
  exit 1
fi
echo "engine layers: every include points down"
