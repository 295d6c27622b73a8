#!/usr/bin/env bash
# Checks the dependency order of the library folders (docs/architecture.md): a library includes
# headers of, and links, only the folders below it.  Prints one line per breach and fails; a
# library folder that the table below does not know fails too, so that a new folder is placed
# in the order when it is added.
#
#   scripts/check-layers.sh [ROOT]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# Each library folder and the folders it may use besides itself.
declare -A below=(
  [platform]=""
  [game]="platform"
  [robot]="game platform"
  [gen]="game platform"
  [replay]="gen game platform"
  [protocol]="game platform"
  [score]="game platform"
  [referee]="protocol game platform"
  [server]="referee protocol game platform"
  [client]="protocol game platform"
  [arena]="referee robot gen replay protocol score game platform"
  [league]="arena referee robot gen replay protocol score game platform"
  [python]="robot gen replay game platform"
  # The benchmarks' own support library; their programs measure every layer (on the tests' boards).
  [bench]="tests league arena server client referee robot gen replay protocol score game platform"
)

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

may_use() {  # folder, used folder
  [[ $2 == "$1" || " ${below[$1]} " == *" $2 "* ]]
}

libraries=()
for cm in */CMakeLists.txt; do
  dir=${cm%/CMakeLists.txt}
  grep -q '^[[:space:]]*add_library(' "$cm" || continue
  libraries+=("$dir")
done

for dir in "${libraries[@]}"; do
  if [[ -z ${below[$dir]+set} ]]; then
    fail "$dir/: a library folder that scripts/check-layers.sh does not place in the order"
    continue
  fi
  # Includes from the root: "folder/header.h".
  while IFS=: read -r file line text; do
    used=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [[ -d $used ]] || continue
    may_use "$dir" "$used" || fail "$file:$line: $dir includes a header of $used: $text"
  done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' \
             "$dir"/*.h "$dir"/*.cpp 2>/dev/null || true)
  # Libraries linked: every word of target_link_libraries that names a library folder.
  links=$(tr '\n' ' ' <"$dir/CMakeLists.txt" | grep -o 'target_link_libraries([^)]*)' || true)
  for used in $(sed 's/target_link_libraries(//; s/)//g' <<<"$links"); do
    [[ " ${libraries[*]} " == *" $used "* ]] || continue
    may_use "$dir" "$used" || fail "$dir/CMakeLists.txt: $dir links $used"
  done
done

if ((failures > 0)); then
  echo "layers: $failures breaches of the dependency order (docs/architecture.md)"
  exit 1
fi
echo "layers: ${#libraries[@]} library folders, each using only the folders below it"
