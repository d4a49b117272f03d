#!/usr/bin/env bash
# `riapri run --dry-run` through the command line: it leaves the whole tree
# as it was (contents, names, times), predicts exactly the rows and counters
# the real run then purges, ends with exit 1 naming each company it would
# pass over, and stops with exit 2 and the reason as its last line for no
# company, another riapri, the date gate; an archive in use is listed with
# what holds it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/holders.sh"

fresh() {  # fresh NAME [CLOSING]: a new installation, its drive printed
  "$RIAPRI_INSTALLATION" "$work/$1" --companies 1,3,4 --closing-year "${2:-$closing}" >/dev/null
  echo "$work/$1"
}
dry() {  # dry DRIVE [CLOSING]: output in $out, status in $status
  set +e
  out=$("$RIAPRI" run --dry-run --drive "C=$1" --closing-year "${2:-$closing}" </dev/null \
    2>"$work/err")
  status=$?
  set -e
}
# Every entry with its kind, size, mode and times, and every file's sum: a
# file made and removed again still changes its folder's time. The plan
# probes each folder the run writes with a file made and removed, then puts
# the folder's times back: a folder's status change time alone moves.
tree_state() {
  (cd "$1" && find . \( -type d -printf '%y %p %s %m %T@\n' \) -o -printf '%y %p %s %m %T@ %C@\n' |
    sort &&
    find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
stops_with() {  # stops_with WHAT TEXT: exit 2, last line names TEXT
  [ "$status" -eq 2 ] || fail "$1: exit $status, expected 2: $(tail -n 1 <<<"$out") $(cat "$work/err")"
  tail -n 1 <<<"$out" | grep -q "^the run would stop: .*$2" ||
    fail "$1: last line is not the reason '$2': $(tail -n 1 <<<"$out")"
}

# --- the plan changes nothing and is exactly what the run does.
# Company 3's closing archive is in WAL mode (a read-only open would make
# -wal and -shm beside it); company 4's new-year folder holds new-year work.
c=$(fresh plan)
base="$c/$rel"
arch() { echo "$base/dati/esercizi/Azienda_$1/$2/dati.mdb"; }
q "$(arch 3 "$closing")" 'PRAGMA journal_mode=WAL;' >/dev/null
cp -a "$base/dati/esercizi/Azienda_4/$closing" "$base/dati/esercizi/Azienda_4/$new"
q "$(arch 4 "$new")" "INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (990001, 'NEW')"
before=$(tree_state "$c")
dry "$c"
# Company 4 would be passed over: the run would end with errors.
[ "$status" -eq 1 ] || fail "plan: exit $status: $out $(cat "$work/err")"
tail -n 1 <<<"$out" | grep -q "^the run could go ahead, but would end with errors: company 4 would not be reopened: its new-year archive already holds new-year work (MOV_MAG: " ||
  fail "plan: last line $(tail -n 1 <<<"$out")"
[ "$(tree_state "$c")" = "$before" ] || {
  fail "plan: the tree changed"
  diff <(echo "$before") <(tree_state "$c") >&2 || true
}
[ -z "$(cat "$work/err")" ] || fail "plan: wrote to the error stream: $(cat "$work/err")"
for line in "companies found: 3" \
  "  new-year folder: $base/dati/esercizi/Azienda_1/$new: absent" \
  "archives in use: none"; do
  grep -qxF -- "$line" <<<"$out" || fail "plan: line missing: $line"
done
grep -q "^  new-year folder: $base/dati/esercizi/Azienda_4/$new: holds new-year work: the company will be passed over (MOV_MAG: " <<<"$out" ||
  fail "plan: company 4's new-year work not named"
grep -qx "safety copy: $base/Copia_dati_$(date +%d%m%Y), [0-9]* bytes .*" <<<"$out" ||
  fail "plan: no safety copy line"
grep -qx "free space there: [0-9]* bytes .*" <<<"$out" || fail "plan: no free space line"

# The predicted rows per company and table, and the counters.
predicted=$(awk '/^company [0-9]+:/ { n = $2; sub(":", "", n) }
  /^    [A-Za-z_]+ [0-9]+/ { print n, $1, $2 }' <<<"$out")
counters=$(awk '/^company [0-9]+:/ { n = $2; sub(":", "", n) }
  /^  counters it would reset to 0:/ { sub(/^  counters it would reset to 0: /, ""); print n, $0 }' \
  <<<"$out")
[ "$(wc -l <<<"$predicted")" -ge 27 ] || fail "plan: too few purge lines: $predicted"
cut=$(grep -o "due before [0-9-]*" <<<"$out" | head -n 1 | cut -d' ' -f3)
[ "$cut" = "$closing-12-31" ] || fail "plan: schedule cut-off $cut"
sum4=$(sha256sum <"$(arch 4 "$new")")
# What each table holds before: the new-year copy starts as the closing year.
declare -A held where
while read -r n table rows; do
  where[$n.$table]="1"
  [ "$table" = SCADENZIARIO ] && where[$n.$table]="scadenza < '$cut'"
  held[$n.$table]=$(q "$(arch "$n" "$closing")" "SELECT count(*) FROM $table WHERE ${where[$n.$table]}")
  [ "${held[$n.$table]}" = "$rows" ] || fail "plan: company $n $table: $rows, the archive holds ${held[$n.$table]}"
done <<<"$predicted"
while read -r n values; do
  for pair in ${values//,/ }; do
    name=${pair%%=*}
    value=$(q "$(arch "$n" "$closing")" "SELECT $name FROM CONTATORI LIMIT 1")
    [ "$value" = "${pair#*=}" ] || fail "plan: company $n counter $name ${pair#*=}, holds $value"
  done
done <<<"$counters"

status=0
"$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing" </dev/null >"$work/run" 2>&1 || status=$?
# Company 4 skipped makes the run end with errors, as the plan foretold.
[ "$status" -eq 1 ] || fail "run after the plan: exit $status: $(tail -n 5 "$work/run")"
grep -qF "azienda n. 4 non riaperta" "$work/run" || fail "run: company 4 not skipped"
while read -r n table rows; do
  [ "$n" = 4 ] && continue
  left=$(q "$(arch "$n" "$new")" "SELECT count(*) FROM $table WHERE ${where[$n.$table]}")
  [ $((held[$n.$table] - left)) -eq "$rows" ] ||
    fail "run: company $n $table: deleted $((held[$n.$table] - left)), the plan said $rows"
done <<<"$predicted"
for n in 1 3; do
  for name in $(sed -n "s/^$n //p" <<<"$counters" | tr ',' '\n' | sed 's/=.*//'); do
    [ "$(q "$(arch "$n" "$new")" "SELECT $name FROM CONTATORI LIMIT 1")" = 0 ] ||
      fail "run: company $n counter $name not reset as planned"
  done
done
[ "$(sha256sum <"$(arch 4 "$new")")" = "$sum4" ] || fail "run: company 4 was not skipped as planned"

# --- no company: the installation holds only an earlier closing year
c=$(fresh none $((closing - 1)))
before=$(tree_state "$c")
dry "$c"
stops_with "no company" "no company archive for the closing year $closing"
grep -qx "companies found: 0" <<<"$out" || fail "no company: count not printed"
[ "$(tree_state "$c")" = "$before" ] || fail "no company: the tree changed"
# ... and names the years it found, and how to open the newest of them
stops_with "no company: the years found" "no company archive for the closing year $closing under .*; archives were found for the years $((closing - 1)): to open the newest, start riapri with --closing-year $((closing - 1))\$"
# the run itself says so too
set +e
run_out=$("$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing" </dev/null 2>&1)
set -e
grep -qF "to open the newest, start riapri with --closing-year $((closing - 1))" <<<"$run_out" ||
  fail "no company: the run does not name the year found: $run_out"

# --- a closing-year archive in use: a writer in a transaction on company
# 1's archive. The run reads it in one committed state, as it copies it; the
# dry run lists it with its holder and leaves it unread.
c=$(fresh held)
held_archive="$c/$rel/dati/esercizi/Azienda_1/$closing/dati.mdb"
hold_immediate writer "$held_archive"
before=$(tree_state "$c")
dry "$c"
[ "$status" -eq 0 ] || fail "archive in use: exit $status: $(tail -n 1 <<<"$out")"
grep -qxF "archive in use: $held_archive: locked by process ${holder_pid[writer]}" <<<"$out" ||
  fail "archive in use: not listed"
grep -qxF "  rows not counted: the archive is in use (locked by process ${holder_pid[writer]})" <<<"$out" ||
  fail "archive in use: its rows were read under the writer"
[ "$(tree_state "$c")" = "$before" ] || fail "archive in use: the tree changed"
holder_end writer
dry "$c"
[ "$status" -eq 0 ] || fail "archive freed: exit $status: $(tail -n 1 <<<"$out")"

# --- a WAL left by a killed writer: the run settles it when it opens the
# archive, so the plan does not read the archive without it, and leaves it
c=$(fresh walleft)
wal_killed "$c/$rel/dati/esercizi/Azienda_3/$closing/dati.mdb"
before=$(tree_state "$c")
dry "$c"
[ "$status" -eq 0 ] || fail "WAL left: exit $status: $(tail -n 1 <<<"$out")"
grep -qxF "  rows not counted: dati.mdb-wal left beside the archive: the run settles it first" \
  <<<"$out" || fail "WAL left: the rows were counted without the log"
[ "$(tree_state "$c")" = "$before" ] || fail "WAL left: the tree changed"

# --- another riapri working: its installation lock held
c=$(fresh locked)
lock="$c/$rel/riapri.lock"
mkfifo "$work/lock_release"
# The lock file as riapri makes it: a lock file others may open does not
# stop a run (it is replaced).
install -m 660 /dev/null "$lock"
flock "$lock" cat "$work/lock_release" >/dev/null &
locker=$!
exec {release}>"$work/lock_release"
until ! flock -n "$lock" true; do read -r -t 0.01 -u "$holders_tick" || true; done
dry "$c"
stops_with "another riapri" "another riapri is working on this installation"
exec {release}>&-
wait "$locker"

# --- the date gate: a closing year whose new year is not this one
old=$((closing - 4))
c=$(fresh gate "$old")
before=$(tree_state "$c")
dry "$c" "$old"
stops_with "date gate" "lies outside the new year $((old + 1))"
grep -qx "companies found: 3" <<<"$out" || fail "date gate: the plan is not printed"
[ "$(tree_state "$c")" = "$before" ] || fail "date gate: the tree changed"

# --- a new-year archive in use: its company is passed over, as the run does
c=$(fresh heldnew)
cp -a "$c/$rel/dati/esercizi/Azienda_3/$closing" "$c/$rel/dati/esercizi/Azienda_3/$new"
printf 'x' >"$c/$rel/dati/esercizi/Azienda_3/$new/dati.ldb"
dry "$c"
[ "$status" -eq 1 ] || fail "new-year archive in use: exit $status: $(tail -n 1 <<<"$out")"
tail -n 1 <<<"$out" | grep -q "company 3 would not be reopened: its new-year archive is in use" ||
  fail "new-year archive in use: $(tail -n 1 <<<"$out")"
status=0
"$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing" </dev/null >"$work/run" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "new-year archive in use: run exit $status"
grep -q "^azienda n. 3 non riaperta: l'archivio del nuovo esercizio è in uso" "$work/run" ||
  fail "new-year archive in use: the run did not pass company 3 over: $(grep -i azienda "$work/run")"

finish dry_run_cli_test "the dry run changes nothing, predicts the run and stops for each reason"
