#!/usr/bin/env bash
# The work of each carry-over operation and of the run, counted rather than
# timed, held to a recorded budget: SQL statements prepared and run, rows read
# and written, fsync calls and write system calls of the whole process
# (platform/os/work_count.h). A build made with RIAPRI_TEST_HOOKS writes its
# counts to the file named by RIAPRI_TEST_COUNTS when it ends; the counts are
# exact, so a change that adds a statement per row, or a write per line,
# fails here on any machine however fast.
#
# Each operation runs on two generated installations, the second with every
# size doubled, so that work per row and fixed work show apart.
#
# Updating the budget: when a change adds work on purpose, run this script
# with RIAPRI_BUDGET_PRINT=1; it prints the table of the counts it measured,
# in the form of `budget` below. Paste the lines of the operations that
# changed, and say in the commit why they grew. A budget far above its count
# hides the next slowdown: lower it when a change saves work.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# operation size | statements-prepared statements-run rows-read rows-written fsync-calls write-calls
budget=(
  "stock-recompute small | 12 223 1848 300 3 29"
  "stock-recompute double | 12 373 3605 600 3 45"
  "opening-stock small | 24 515 816 550 3 59"
  "opening-stock double | 24 924 1525 1109 3 86"
  "open-items small | 36 371 317 362 3 59"
  "open-items double | 36 611 437 722 3 85"
  "run small | 222 402 921 1830 12 96"
  "run double | 222 402 921 3661 12 98"
)
names=(statements-prepared statements-run rows-read rows-written fsync-calls write-calls)

# The installations: company 1 with a few hundred articles and some thousands
# of movements, and the same doubled.
declare -A sizes=([small]=1 [double]=2)
generate() {  # generate SIZE FOLDER
  local m=${sizes[$1]}
  "$RIAPRI_INSTALLATION" "$2" --companies 1 --closing-year "$closing" --seed 7 \
    --articles $((150 * m)) --warehouse-movements $((1500 * m)) \
    --accounting-movements $((300 * m)) --open-items $((120 * m)) \
    --schedule-entries $((100 * m)) --document-rows $((40 * m)) >/dev/null
}

# counted OPERATION SIZE DRIVE ARGS...: runs riapri ARGS on DRIVE, its output
# a pipe as in a script, and keeps its counts as measured[OPERATION SIZE].
declare -A measured
counted() {
  local op=$1 size=$2 drive=$3 status=0
  shift 3
  rm -f "$work/counts"
  RIAPRI_TEST_COUNTS="$work/counts" "$RIAPRI" "$@" --closing-year "$closing" \
    --drive "C=$drive" </dev/null 2>"$work/err" | cat >"$work/out" || status=$?
  if [[ $status -ne 0 || ! -s $work/counts ]]; then
    if [[ $status -eq 0 && $op == stock-recompute && $size == small ]]; then
      # The first run tells whether this build counts at all.
      echo "work_budget: this build does not count its work (no RIAPRI_TEST_HOOKS); skipped"
      exit 77
    fi
    fail "$op $size: exit $status, counts: $(cat "$work/counts" 2>/dev/null)," \
      "errors: $(head -c 300 "$work/err")"
    return 0
  fi
  local line="" n
  for n in "${names[@]}"; do
    line+=" $(awk -v k="$n" '$1 == k { print $2 }' "$work/counts")"
  done
  measured["$op $size"]=${line# }
}

for size in small double; do
  inst="$work/inst-$size"
  generate "$size" "$inst"

  c="$work/c"
  rm -rf "$c" && cp -a "$inst" "$c"
  counted stock-recompute "$size" "$c" stock-recompute --company 1 --year "$closing"

  rm -rf "$c" && cp -a "$inst" "$c"
  counted run "$size" "$c" run --yes
  # The carry-overs work on the new year the run made.
  counted opening-stock "$size" "$c" opening-stock --company 1
  counted open-items "$size" "$c" open-items --company 1
done

if [[ -n ${RIAPRI_BUDGET_PRINT:-} ]]; then
  echo "# operation size | ${names[*]}"
  for row in "${budget[@]}"; do
    key=${row%% |*}
    echo "  \"$key | ${measured[$key]:-?}\""
  done
fi

# A sanitizer's runtime makes write calls of its own (15 to 36 more per
# operation under ASan, counted by the same /proc/self/io): under one the
# process's write calls are not the program's, and only the other counts
# are held to the budget.
sanitized=""
if ldd "$RIAPRI" 2>/dev/null | grep -E 'lib(a|ub)san' >/dev/null; then
  sanitized=write-calls
  echo "work_budget: a sanitized build: write-calls not held to the budget"
fi

for row in "${budget[@]}"; do
  key=${row%% |*}
  read -ra allowed <<<"${row#*| }"
  [[ -n ${measured[$key]:-} ]] || continue  # its failure was told above
  read -ra got <<<"${measured[$key]}"
  for i in "${!names[@]}"; do
    [[ ${names[i]} == "$sanitized" ]] && continue
    if ((got[i] > allowed[i])); then
      fail "$key: ${names[i]} ${got[i]}, over its budget of ${allowed[i]}" \
        "(+$((got[i] - allowed[i])))"
    fi
  done
done

finish work_budget "${#budget[@]} operation and size budgets held"
