#!/usr/bin/env bash
# `riapri restore` under the conditions that could cost an accountant the
# books: a program that opens and writes an archive of `dati` while the copy
# is made, two restores in one second, a restore killed or failing half way
# (and the commands that must wait for it), names that are not exactly a
# listed safety copy, a `dati` that is a link or a mount point. After each:
# `dati` whole with every committed row, the safety copy unchanged, nothing
# removed that the restore itself did not make.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/holders.sh"
# A tmpfs or bind mount a failed check left goes before the scratch folder.
trap 'umount "$work/full" "$work/names/$rel/dati" 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/restore_common.sh"
# The same for the installation root, leaving out the lock file (each
# command that takes the lock rewrites it).
meta_root() { meta "$1" | grep -v 'riapri\.lock'; }
# The entries beside `dati`, one a line.
beside() { (cd "$1/$rel" && ls -A | sort); }

riapri_on "$tpl" run --yes
[ "$status" -eq 0 ] || { echo "FAIL: run: exit $status: $out" >&2; exit 1; }
copy=$(cd "$tpl/$rel" && ls -d Copia_dati_*)
# The data as the accountant has it after the run: a row entered since.
q "$(archive "$tpl" 1 "$new")" "INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (800001, 'AFTER')"
copy_meta=$(meta "$tpl/$rel/$copy")
old_meta=$(meta "$tpl/$rel/dati")

hooks=yes
d="$work/probe-hooks"
cp -a "$tpl" "$d"
set +e
RIAPRI_TEST_KILL_AT=copying "$RIAPRI" restore --from "$copy" --yes --closing-year "$closing" \
  --drive "C=$d" </dev/null >/dev/null 2>&1
[ $? -eq 137 ] || hooks=no
set -e
[ "$hooks" = yes ] || echo "this build has no test points: the cases that stop or kill restore are skipped"

# The process $1 stopped itself (SIGSTOP), or ended; 0 when stopped.
wait_stopped() {
  local state
  while kill -0 "$1" 2>/dev/null; do
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
    [ "$state" = T ] && return 0
    read -r -t 0.01 -u "$holders_tick" || true
  done
  return 1
}

# --- 1. A program opens and writes an archive of dati while the copy is
# made, or in the instant between restore's last look and its swap: nothing
# is swapped, the program's committed rows stay in dati.
if [ "$hooks" = yes ]; then
  for case in commits-and-stays:copying commits-and-ends:copying holds-write-lock:copying \
    commits-and-stays:probed commits-and-ends:probed; do
    how=${case%%:*} at=${case##*:}
    d="$work/held-$how-$at"
    cp -a "$tpl" "$d"
    a=$(archive "$d" 1 "$new")
    RIAPRI_TEST_STOP_AT=$at "$RIAPRI" restore --from "$copy" --yes --closing-year "$closing" \
      --drive "C=$d" </dev/null >"$work/held.out" 2>&1 &
    pid=$!
    if ! wait_stopped "$pid"; then
      fail "held $how at $at: restore ended before its copy was half done: $(cat "$work/held.out")"
      continue
    fi
    staging=$(cd "$d/$rel" && ls -d riapri_ripristino_in_corso_* 2>/dev/null || true)
    [ -n "$staging" ] || fail "held $how at $at: no staging folder while copying"
    holder_start "$how" "$a"
    holder_send "$how" "INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (900010, 'HELD');"
    [ "$how" = holds-write-lock ] &&
      holder_send "$how" "BEGIN IMMEDIATE; INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (900011, 'OPEN');"
    holder_ready "$how"
    [ "$how" = commits-and-ends ] && holder_end "$how"
    kill -CONT "$pid"
    set +e
    wait "$pid"
    status=$?
    set -e
    [ "$status" -eq 2 ] || fail "held $how at $at: exit $status, expected 2: $(cat "$work/held.out")"
    grep -q "nothing was swapped" "$work/held.out" || fail "held $how at $at: $(cat "$work/held.out")"
    if [ "$how" != commits-and-ends ]; then
      # The program goes on writing into dati, where its rows belong.
      holder_send "$how" "$([ "$how" = holds-write-lock ] && echo 'COMMIT;')
        INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (900012, 'LATER');"
      holder_ready "$how"
      holder_end "$how"
    fi
    rows=$(q "$a" "SELECT group_concat(Progr_Mov_Mag) FROM MOV_MAG WHERE Progr_Mov_Mag >= 800001 ORDER BY 1")
    case $how in
      holds-write-lock) expect_eq "held $how at $at: rows in dati" "$rows" "800001,900010,900011,900012" ;;
      commits-and-stays) expect_eq "held $how at $at: rows in dati" "$rows" "800001,900010,900012" ;;
      *) expect_eq "held $how at $at: rows in dati" "$rows" "800001,900010" ;;
    esac
    expect_eq "held $how at $at: integrity" "$(q "$a" 'PRAGMA integrity_check')" ok
    [ "$(meta "$d/$rel/$copy")" = "$copy_meta" ] || fail "held $how at $at: the safety copy changed"
    expect_eq "held $how at $at: entries beside dati" "$(beside "$d" | tr '\n' ' ')" "$(beside "$tpl" | tr '\n' ' ')"
  done
fi

# --- 2. Two restores in one second: each sets aside the data folder under
# a name of its own; the second's former data is the first's result.
d="$work/same-second"
cp -a "$tpl" "$d"
if faketime '2030-06-01 10:00:00' true 2>/dev/null &&
  [ "$(faketime '2030-06-01 10:00:00' date +%Y)" = 2030 ]; then
  # The clock stands still; the files' own times are left alone.
  same() { NO_FAKE_STAT=1 faketime -f '2030-06-01 10:00:00' "$RIAPRI" "$@"; }
  stamp=01062030_100000
else
  # Without libfaketime every name the next minutes could take is taken.
  same() { "$RIAPRI" "$@"; }
  stamp=$(date +%d%m%Y_%H%M%S)
  for s in $(seq 0 120); do
    n=dati_prima_del_ripristino_$(date -d "+$s seconds" +%d%m%Y_%H%M%S)
    mkdir -p "$d/$rel/$n" && echo "not the restore's" >"$d/$rel/$n/mark.txt"
  done
fi
taken=$(beside "$d")
for i in 1 2; do
  set +e
  out=$(same restore --from "$copy" --yes --closing-year "$closing" --drive "C=$d" </dev/null 2>&1)
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "same second, restore $i: exit $status: $out"
done
new_names=$(comm -13 <(echo "$taken") <(beside "$d"))
expect_eq "same second: folders set aside" "$(wc -l <<<"$new_names")" 2
first=$(grep -v '_[0-9]$' <<<"$new_names" | head -n 1 || true)
[ -n "$first" ] || first=$(head -n 1 <<<"$new_names")
second=$(grep -vx "$first" <<<"$new_names")
[ "$(meta "$d/$rel/$first")" = "$old_meta" ] || fail "same second: $first is not the data before the first restore"
[ "$(meta "$d/$rel/$second")" = "$copy_meta" ] || fail "same second: $second is not the first restore's result"
[ "$(meta "$d/$rel/dati")" = "$copy_meta" ] || fail "same second: dati is not the copy"
[ "$(meta "$d/$rel/$copy")" = "$copy_meta" ] || fail "same second: the safety copy changed"
for m in "$d/$rel"/dati_prima_del_ripristino_*/mark.txt; do
  [ -e "$m" ] || continue
  expect_eq "same second: a folder the restore did not make" "$(cat "$m")" "not the restore's"
done
[ ! -e "$d/$rel/riapri_ripristino_in_corso.txt" ] || fail "same second: journal left"

# --- 3. A restore cut short blocks every change until `riapri restore`
# completes or undoes it; it never deletes what it did not make.
if [ "$hooks" = yes ]; then
  for step in copying staged swapped; do
    d="$work/pending-$step"
    cp -a "$tpl" "$d"
    set +e
    RIAPRI_TEST_KILL_AT=$step "$RIAPRI" restore --from "$copy" --yes --closing-year "$closing" \
      --drive "C=$d" </dev/null >/dev/null 2>&1
    set -e
    [ -e "$d/$rel/riapri_ripristino_in_corso.txt" ] || fail "kill at $step: no journal"
    for cmd in "run --yes" "opening-stock --company 1" "restore --from $copy --yes"; do
      # shellcheck disable=SC2086
      riapri_on "$d" $cmd
      [ "$status" -eq 2 ] && grep -q "a restore is pending since [0-9/]* [0-9:]*: run \`riapri restore\` to complete or undo it" <<<"$out" ||
        fail "kill at $step: $cmd was not refused: exit $status: $out"
    done
    riapri_on "$d" run --dry-run
    grep -q "the run would stop: .*a restore is pending since" <<<"$out" || fail "kill at $step: dry run: $out"
    riapri_on "$d" restore
    [ "$status" -eq 2 ] && grep -q "a restore of $copy is pending since" <<<"$out" ||
      fail "kill at $step: the listing does not show it: $out"
    riapri_on "$d" restore --yes
    [ "$status" -eq 0 ] || fail "kill at $step: settling: exit $status: $out"
    if [ "$step" = swapped ]; then
      grep -q "is complete" <<<"$out" || fail "kill at $step: not completed: $out"
      [ "$(meta "$d/$rel/dati")" = "$copy_meta" ] || fail "kill at $step: dati is not the copy"
      kept=$(cd "$d/$rel" && ls -d dati_prima_del_ripristino_*)
      [ "$(meta "$d/$rel/$kept")" = "$old_meta" ] || fail "kill at $step: the former data is not kept whole"
    else
      grep -q "is undone" <<<"$out" || fail "kill at $step: not undone: $out"
      [ "$(meta "$d/$rel/dati")" = "$old_meta" ] || fail "kill at $step: dati changed"
      expect_eq "kill at $step: entries beside dati" "$(beside "$d" | tr '\n' ' ')" "$(beside "$tpl" | tr '\n' ' ')"
    fi
    [ "$(meta "$d/$rel/$copy")" = "$copy_meta" ] || fail "kill at $step: the safety copy changed"
    riapri_on "$d" restore --from "$copy" --yes
    [ "$status" -eq 0 ] || fail "kill at $step: the next restore: exit $status: $out"
  done
fi

# A copy that fails half way (the disk fills up) leaves nothing behind and
# says why.
d="$work/full"
mkdir -p "$d"
size_kib=$(($(du -sk "$tpl" | cut -f1) * 2 + 1024))
if mount -t tmpfs -o size=${size_kib}k riapri-full "$d" 2>/dev/null; then
  cp -a "$tpl/." "$d/"
  # Small files in the copy: each takes a whole page of the tmpfs, more
  # than its bytes, so the copy fills the disk half way.
  mkdir -p "$d/$rel/$copy/notes"
  for i in $(seq 1 200); do echo "note $i" >"$d/$rel/$copy/notes/n$i.txt"; done
  need=$(du -sb "$d/$rel/$copy" | cut -f1)
  read -r blocks block_size < <(stat -f -c '%a %S' "$d")
  avail=$((blocks * block_size))
  [ "$avail" -gt $((need + 65536)) ] && fallocate -l $((avail - need - 65536)) "$d/filler"
  full_dati=$(meta "$d/$rel/dati")
  full_copy=$(meta "$d/$rel/$copy")
  before=$(beside "$d")
  riapri_on "$d" restore --from "$copy" --yes
  [ "$status" -eq 2 ] || fail "disk full: exit $status: $out"
  grep -qi "space\|full" <<<"$out" || fail "disk full: no reason given: $out"
  [ "$(meta "$d/$rel/dati")" = "$full_dati" ] || fail "disk full: dati changed"
  [ "$(meta "$d/$rel/$copy")" = "$full_copy" ] || fail "disk full: the copy changed"
  expect_eq "disk full: entries beside dati" "$(beside "$d")" "$before"
  riapri_on "$d" run --dry-run
  grep -q "restore is pending" <<<"$out" && fail "disk full: a restore is left pending"
  umount "$d"
else
  echo "no tmpfs may be mounted here: the full-disk case is skipped"
fi

# --- 4. Only exactly a listed name; no link; a data folder that is a link
# or a mount point is refused. Each is refused before the question.
d="$work/names"
cp -a "$tpl" "$d"
b="$d/$rel"
twin=$(tr '[:lower:]' '[:upper:]' <<<"$copy")
mkdir "$b/other" && echo elsewhere >"$b/other/f.txt"
ln -s other "$b/Copia_dati_link"
for case in \
  "$copy|differ only in case|twin" \
  "${copy,,}|only $copy|-" \
  "Copia_dati_link|is a link|-" \
  "Copia_dati_../x|is not the name of a safety copy|-" \
  "Copia_dati_01011999|there is no safety copy|-"; do
  IFS='|' read -r name expected setup <<<"$case"
  [ "$setup" = twin ] && cp -a "$b/$copy" "$b/$twin"
  before=$(meta_root "$b")
  riapri_on "$d" restore --from "$name"
  [ "$status" -eq 2 ] && grep -qF "$expected" <<<"$out" || fail "name $name: exit $status: $out"
  grep -q "Continuare" <<<"$out" && fail "name $name: the question was asked first"
  [ "$(meta_root "$b")" = "$before" ] || fail "name $name: something changed"
  [ "$setup" = twin ] && rm -rf "${b:?}/$twin"
done

mv "$b/dati" "$work/nas-dati"
ln -s "$work/nas-dati" "$b/dati"
riapri_on "$d" restore --from "$copy" --yes
[ "$status" -eq 2 ] && grep -q "is a link to .*run the restore on the machine that holds the folder" <<<"$out" ||
  fail "dati a link: exit $status: $out"
[ -L "$b/dati" ] || fail "dati a link: the link was replaced"
rm "$b/dati" && mv "$work/nas-dati" "$b/dati"
if mount --bind "$b/dati" "$b/dati" 2>/dev/null; then
  riapri_on "$d" restore --from "$copy" --yes
  [ "$status" -eq 2 ] && grep -q "is a mount point" <<<"$out" || fail "dati a mount point: exit $status: $out"
  umount "$b/dati"
  [ "$(meta "$b/dati")" = "$old_meta" ] || fail "dati a mount point: dati changed"
else
  echo "no mount allowed here: the mount-point case is skipped"
fi

finish restore_safety_test "all checks passed"
