#!/usr/bin/env bash
# Times the file-system layer's tree copy (riapri-copy-tree) against cp -a on
# the same tree, alternating, and prints the medians and their ratios.
#
#   bench/copy_vs_cp.sh                 1 GiB in 200 files, 5 runs each
#   SIZE_MB=256 RUNS=3 bench/copy_vs_cp.sh
#   RIAPRI_COPY_TREE=build/release/tools/riapri-copy-tree bench/copy_vs_cp.sh
#
# The tree is made once from /dev/urandom and kept under bench/cache/. Our
# copy syncs every file before renaming it into place, cp -a does not; so cp
# is timed twice: alone, and followed by sync (the same durability).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
size_mb=${SIZE_MB:-1024}
files=${FILES:-200}
runs=${RUNS:-5}
cache="$here/cache"

tool=${RIAPRI_COPY_TREE:-}
if [[ -z "$tool" ]]; then
  build="$root/build/bench-release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target riapri-copy-tree >/dev/null
  tool="$build/tools/riapri-copy-tree"
fi

# The source tree: 10 companies, folders per year, files of equal size.
tree="$cache/tree-${size_mb}m-${files}f"
if [[ ! -e "$tree/.complete" ]]; then
  rm -rf "$tree"
  per_file_kb=$(( size_mb * 1024 / files ))
  echo "making $tree ($files files of $per_file_kb KiB)..." >&2
  for ((i = 0; i < files; i++)); do
    dir="$tree/esercizi/Azienda_$(( i % 10 + 1 ))/$(( 2020 + i / 10 % 4 ))"
    mkdir -p "$dir"
    head -c "$(( per_file_kb * 1024 ))" /dev/urandom > "$dir/archivio_$i.mdb"
  done
  touch "$tree/.complete"
fi

out="$cache/out"
seconds() {  # runs "$@" after a sync, prints the wall time in seconds
  rm -rf "$out"
  sync
  local t0=$EPOCHREALTIME
  "$@"
  local t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
cp_sync() { cp -a "$1" "$2" && sync; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=() cp_plain=() cp_synced=()
for ((r = 1; r <= runs; r++)); do
  ours+=("$(seconds "$tool" --quiet "$tree" "$out")")
  cp_plain+=("$(seconds cp -a "$tree" "$out")")
  cp_synced+=("$(seconds cp_sync "$tree" "$out")")
  echo "run $r: riapri-copy-tree ${ours[-1]} s, cp -a ${cp_plain[-1]} s, cp -a + sync ${cp_synced[-1]} s" >&2
done
rm -rf "$out"

m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_cp=$(printf '%s\n' "${cp_plain[@]}" | median)
m_cps=$(printf '%s\n' "${cp_synced[@]}" | median)
echo "tree: $size_mb MiB in $files files; $runs runs each; medians:"
echo "  riapri-copy-tree  $m_ours s"
echo "  cp -a             $m_cp s   ratio $(awk -v a="$m_ours" -v b="$m_cp" 'BEGIN { printf "%.2f", a / b }')"
echo "  cp -a + sync      $m_cps s   ratio $(awk -v a="$m_ours" -v b="$m_cps" 'BEGIN { printf "%.2f", a / b }')"
