#!/usr/bin/env bash
# `riapri restore` through the command line: the list of safety copies, a
# restore whose data folder is identical to the copy (contents, modes,
# owners, times) with the former one kept beside it, and SIGKILL at each
# step of the work: `dati` is then the old or the restored folder, and
# `riapri restore` completes or undoes the job.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/restore_common.sh"

riapri_on "$tpl" run --yes
[ "$status" -eq 0 ] || { echo "FAIL: run: exit $status" >&2; exit 1; }
base="$tpl/$rel"
copy=$(cd "$base" && ls -d Copia_dati_*)
# A mistake after the run: an archive gone, a stray file, another mode.
rm "$base/dati/esercizi/Azienda_3/$closing/dati.mdb"
echo stray >"$base/dati/stray.txt"
chmod 700 "$base/dati/esercizi/Azienda_1"

riapri_on "$tpl" restore
[ "$status" -eq 0 ] || fail "list: exit $status"
grep -qx "$copy  ${copy:11:2}/${copy:13:2}/${copy:15:4}  made [0-9/]* [0-9:]*  [0-9.]* [KMG]B  Azienda_1 $closing, Azienda_3 $closing" <<<"$out" ||
  fail "list: $out"

riapri_on "$tpl" restore --from Copia_dati_01011999 --yes
[ "$status" -eq 2 ] || fail "unknown copy: exit $status"
riapri_on "$tpl" restore --from "$copy"
[ "$status" -eq 2 ] || fail "no answer: exit $status"
grep -q "not confirmed" <<<"$out" || fail "no answer: $out"

copy_meta=$(meta "$base/$copy")
old_meta=$(meta "$base/dati")
# check_restored WHAT DIR: dati is the copy, the copy unchanged, the former
# data kept, nothing of the work left.
check_restored() {
  local b="$2/$rel"
  [ "$(meta "$b/dati")" = "$copy_meta" ] || fail "$1: dati differs from the copy"
  [ "$(meta "$b/$copy")" = "$copy_meta" ] || fail "$1: the copy changed"
  local kept
  kept=$(cd "$b" && ls -d dati_prima_del_ripristino_* 2>/dev/null || true)
  [ "$(wc -w <<<"$kept")" -eq 1 ] || fail "$1: kept folders: '$kept'"
  [ -z "$kept" ] || [ "$(meta "$b/$kept")" = "$old_meta" ] || fail "$1: the kept folder differs"
  [ ! -e "$b/riapri_ripristino_in_corso" ] && [ ! -e "$b/riapri_ripristino_in_corso.txt" ] ||
    fail "$1: the work folder or journal is left"
}

cp -a "$tpl" "$work/once"
riapri_on "$work/once" restore --from "$copy" --yes
[ "$status" -eq 0 ] || fail "restore: exit $status: $out"
grep -q "^riapri restore: $copy is the data folder .* again; the former data folder is kept as .*dati_prima_del_ripristino_[0-9]*_[0-9]*$" <<<"$out" ||
  fail "restore: $out"
check_restored "restore" "$work/once"

# The kills need a build with test points (RIAPRI_TEST_HOOKS).
steps="copying copied staged swapped kept"
cp -a "$tpl" "$work/probe"
set +e
RIAPRI_TEST_KILL_AT=copying "$RIAPRI" restore --from "$copy" --yes --closing-year "$closing" \
  --drive "C=$work/probe" </dev/null >/dev/null 2>&1
[ $? -eq 137 ] || { steps=""; echo "this build has no test points: the kills are skipped"; }
set -e
for step in $steps; do
  d="$work/kill-$step"
  cp -a "$tpl" "$d"
  set +e
  RIAPRI_TEST_KILL_AT=$step "$RIAPRI" restore --from "$copy" --yes --closing-year "$closing" \
    --drive "C=$d" </dev/null >/dev/null 2>&1
  status=$?
  set -e
  [ "$status" -eq 137 ] || fail "kill at $step: exit $status, expected 137 (SIGKILL)"
  now=$(meta "$d/$rel/dati")
  [ "$now" = "$old_meta" ] || [ "$now" = "$copy_meta" ] ||
    fail "kill at $step: dati is neither the old nor the restored folder"
  riapri_on "$d" restore --from Copia_dati_01011999 --yes
  [ "$status" -eq 2 ] && grep -q "a restore is pending since" <<<"$out" ||
    fail "kill at $step: another restore was not refused: $out"
  # `riapri restore` finishes a swap that was made, else undoes the job.
  riapri_on "$d" restore --yes
  [ "$status" -eq 0 ] || fail "kill at $step: settling: exit $status: $out"
  case $step in
    swapped | kept) grep -q "is complete" <<<"$out" || fail "kill at $step: not completed: $out" ;;
    *)
      grep -q "is undone" <<<"$out" || fail "kill at $step: not undone: $out"
      [ "$(meta "$d/$rel/dati")" = "$old_meta" ] || fail "kill at $step: undoing changed dati"
      riapri_on "$d" restore --from "$copy" --yes
      [ "$status" -eq 0 ] || fail "kill at $step: rerun exit $status: $out"
      ;;
  esac
  check_restored "kill at $step" "$d"
done

finish restore_cli_test "all checks passed"
