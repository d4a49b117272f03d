#!/usr/bin/env bash
# Times riapri-installation writing one company whose archive holds 250k, 500k
# and 1M warehouse movements (everything else small), and prints wall time,
# CPU time, peak RSS, archive size and movements per second for each, to show whether
# the time grows linearly.
#
#   bench/generator_scaling.sh
#   SIZES="100000 1000000" RUNS=3 bench/generator_scaling.sh
#   RIAPRI_INSTALLATION=build/release/tools/riapri-installation bench/generator_scaling.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# The programs read no settings from the source tree: name the shipped file.
export RIAPRI_DEFAULT_CONFIG=${RIAPRI_DEFAULT_CONFIG:-$root/config/riapri.conf}
sizes=${SIZES:-"250000 500000 1000000"}
runs=${RUNS:-3}

tool=${RIAPRI_INSTALLATION:-}
if [[ -z "$tool" ]]; then
  build="$root/build/bench-release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target riapri-installation >/dev/null
  tool="$build/tools/riapri-installation"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-12s %10s %10s %12s %12s %14s\n' movements "wall (s)" "cpu (s)" "peak RSS MB" \
  "archive MB" "movements/s"
for n in $sizes; do
  best=""
  for ((r = 0; r < runs; r++)); do
    rm -rf "$work/c"
    /usr/bin/time -v -o "$work/time.txt" "$tool" "$work/c" --companies 1 --articles 5000 \
      --warehouse-movements "$n" >/dev/null
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ { s += $2 } END { print s }' "$work/time.txt")
    # Keeps the fastest run: the machine is shared, slower runs measure others.
    if [[ -z "$best" ]] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
      best_rss=$rss
      best_cpu=$cpu
    fi
  done
  archive=$(find "$work/c" -name dati.mdb -printf '%s\n' | head -1)
  awk -v n="$n" -v t="$best" -v c="$best_cpu" -v rss="$best_rss" -v size="$archive" 'BEGIN {
    printf "%-12s %10.2f %10.2f %12.1f %12.1f %14.0f\n", n, t, c, rss / 1024, size / 1048576, n / t }'
done
