#!/usr/bin/env bash
# The run on an installation that other programs use, under signals and
# beside another riapri: each case names the fault it shows and checks what
# a user would check: the exit status and the message, the closing-year
# archives byte for byte, integrity_check on every archive, the other
# program's committed rows.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/holders.sh"

tpl="$work/template"
"$RIAPRI_INSTALLATION" "$tpl" --companies 1,3 --closing-year "$closing" --articles 200 \
  --warehouse-movements 4000 --accounting-movements 3000 --document-rows 200 >/dev/null
# The same installation after one complete run: the new-year archives exist.
done_tpl="$work/done"
cp -a "$tpl" "$done_tpl"
"$RIAPRI" run --yes --drive "C=$done_tpl" --closing-year "$closing" >/dev/null 2>&1 ||
  fail "setup: the first run failed"

run() { "$RIAPRI" run --yes --drive "C=$1" --closing-year "$closing"; }
# A fresh copy of installation $1 at $work/$2, printed.
fresh() { rm -rf "${work:?}/$2" && cp -a "$1" "$work/$2" && echo "$work/$2"; }

# Checks common to every case on installation $1 ($2 names the case, $3 the
# installation it was copied from, the template by default): the
# closing-year archives unchanged, every archive intact, no temporary left.
check_installation() {
  local c=$1 what=$2 from=${3:-$tpl} n a
  for n in 1 3; do
    cmp -s "$(archive "$from" "$n" "$closing")" "$(archive "$c" "$n" "$closing")" ||
      fail "$what: closing-year archive of company $n changed"
  done
  while IFS= read -r -d '' a; do
    [ "$(q "$a" 'PRAGMA integrity_check' 2>&1)" = ok ] || fail "$what: $a damaged"
  done < <(find "$c/$rel" -name dati.mdb -print0)
  local left
  left=$(find "$c/$rel" -name '.~riapri-*' | head -n 3)
  [ -z "$left" ] || fail "$what: temporaries left: $left"
}
# expect_status WHAT GOT WANTED
expect_status() { [ "$2" -eq "$3" ] || fail "$1: exit $2, expected $3"; }
# expect_line WHAT FILE LINE: FILE holds LINE (CR dropped).
expect_line() { grep -qF -- "$3" <(tr -d '\r' <"$2") || fail "$1: no line '$3' in: $(tail -n 5 "$2")"; }
final_errors="APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI"
in_use() { echo "in use"; }

# --- archives another program holds: the plan finds them and the run passes
# their company over before any copy (or, for a holder that keeps the
# archive locked, stops at the safety copy).
# Fault: the fresh copy was renamed over an archive in use; its journal was
# played into the copy or its commit failed, and the run said done.
for holder in immediate spilled; do
  what="archive in use ($holder)"
  c=$(fresh "$done_tpl" "$holder")
  a=$(archive "$c" 3 "$new")
  before=$(q "$a" 'select count(*) from MOV_CONT')
  "hold_$holder" h "$a" || { fail "$what: could not start the holder"; continue; }
  status=0
  run "$c" >"$work/out" 2>"$work/err" || status=$?
  if [ "$holder" = immediate ]; then
    expect_status "$what" "$status" 1
    expect_line "$what" "$work/out" "azienda n. 3 non riaperta: l'archivio del nuovo esercizio è in uso (locked by process "
    expect_line "$what" "$work/out" "Riapertura nuovo esercizio per L'azienda: Ditta dell'Òrto & Figli S.r.l. n° 1 eseguita"
    expect_line "$what" "$work/out" "$final_errors"
  else
    # A writer with changes spilled into the file holds it exclusively: no
    # consistent safety copy of it can be taken, so the run stops there,
    # before any archive changes.
    expect_status "$what" "$status" 2
    expect_line "$what" "$work/out" "Error 70 (Permission denied: the archive '"
    expect_line "$what" "$work/out" "in procedure COPIO_CARTELLA of Form frmRiapri"
    expect_line "$what" "$work/out" "riapertura archivi annullata: copia di salvataggio non riuscita"
  fi
  # The other program goes on and commits: its work is all there.
  holder_send h "COMMIT;"
  holder_ready h || fail "$what: the holder could not commit"
  holder_end h
  if [ "$holder" = immediate ]; then
    [ "$(q "$a" "select count(*) from MOV_MAG where Progr_Mov_Mag in (900001, 900002)")" = 2 ] ||
      fail "$what: the holder's committed rows are missing"
  else
    [ "$(q "$a" "select count(*) from MOV_CONT where DESCRIZIONE_OPERAZIONE like 'HELD %'")" = \
      $((before * 4)) ] || fail "$what: the holder's committed change is missing"
  fi
  ! grep -qF "ESEGUITA CORRETTAMENTE" "$work/out" || fail "$what: the run said done"
  check_installation "$c" "$what"
done

# The product's own lock file beside the archive, whatever its case.
what="archive in use (product lock file)"
c=$(fresh "$done_tpl" ldb)
a=$(archive "$c" 3 "$new")
printf '%-32s%-32s' PC-CASSA Mario | tr ' ' '\0' >"${a%/*}/DATI.LDB"
status=0
run "$c" >"$work/out" 2>"$work/err" || status=$?
expect_status "$what" "$status" 1
expect_line "$what" "$work/out" "azienda n. 3 non riaperta: l'archivio del nuovo esercizio è in uso (opened in the product by mario on pc-cassa)"
[ "$(q "$a" 'select count(*) from MOV_MAG')" = 0 ] || fail "$what: the archive was replaced"
check_installation "$c" "$what"

# --- a writer in WAL mode killed: -wal and -shm left, nobody holding them.
# Fault: the stale WAL was played into the fresh copy (or its rows lost).
what="WAL left by a killed writer"
c=$(fresh "$done_tpl" wal)
a=$(archive "$c" 3 "$new")
wal_killed "$a" || fail "$what: could not leave a WAL"
status=0
run "$c" >"$work/out" 2>"$work/err" || status=$?
# Its committed movement is new-year work: the company is skipped.
expect_status "$what" "$status" 1
expect_line "$what" "$work/out" "azienda n. 3 non riaperta: l'archivio del nuovo esercizio contiene già movimenti"
[ "$(q "$a" "select count(*) from MOV_MAG where Progr_Mov_Mag = 900003")" = 1 ] ||
  fail "$what: the killed writer's committed row is missing"
[ ! -e "$a-wal" ] || fail "$what: the WAL is still beside the archive"
check_installation "$c" "$what"

# --- new-year work already in the archive (no holder): that company is
# skipped, the others go on. Fault: the closing year was copied over it.
for work_case in "movement|INSERT INTO MOV_IVA (Progr_Mov_Iva) VALUES (7)" \
  "counter|UPDATE CONTATORI SET Progr_Fatture = 12" \
  "document|INSERT INTO C_DDT (ID_Documento) VALUES (1)"; do
  name=${work_case%%|*}
  what="new-year work ($name)"
  c=$(fresh "$done_tpl" "work_$name")
  a=$(archive "$c" 1 "$new")
  q "$a" "${work_case#*|}"
  state='select * from MOV_IVA; select * from C_DDT; select * from CONTATORI'
  sum_before=$(q "$a" "$state" | sha256sum)
  status=0
  run "$c" >"$work/out" 2>"$work/err" || status=$?
  expect_status "$what" "$status" 1
  expect_line "$what" "$work/out" "azienda n. 1 non riaperta: l'archivio del nuovo esercizio contiene già movimenti"
  expect_line "$what" "$work/out" "Riapertura nuovo esercizio per L'azienda: Ditta dell'Òrto & Figli S.r.l. n° 3 eseguita"
  expect_line "$what" "$work/out" "$final_errors"
  [ "$(q "$a" "$state" | sha256sum)" = "$sum_before" ] ||
    fail "$what: the new-year work was replaced"
  check_installation "$c" "$what"
done
# A new-year archive that is still a plain copy of the closing year (a run
# stopped before initialising it) holds no new-year work: replaced, exit 0.
what="new-year archive a plain copy"
c=$(fresh "$tpl" plain)
mkdir -p "$(dirname "$(archive "$c" 1 "$new")")"
cp -a "$(archive "$c" 1 "$closing")" "$(archive "$c" 1 "$new")"
status=0
run "$c" >"$work/out" 2>"$work/err" || status=$?
expect_status "$what" "$status" 0
[ "$(q "$(archive "$c" 1 "$new")" 'select count(*) from MOV_MAG')" = 0 ] ||
  fail "$what: not initialised"
check_installation "$c" "$what"

# --- output nobody reads. Fault: SIGPIPE ended the run between phases.
what="output into a closed pipe"
c=$(fresh "$tpl" pipe)
statuses=$(
  run "$c" 2>/dev/null | head -n 3 >/dev/null
  echo "${PIPESTATUS[0]}"
)
expect_status "$what" "$statuses" 0
for n in 1 3; do
  [ "$(q "$(archive "$c" "$n" "$new")" 'select count(*) from MOV_MAG')" = 0 ] ||
    fail "$what: company $n not initialised"
done
check_installation "$c" "$what"

# --- SIGINT and SIGTERM: stop at a safe point, no temporaries, "interrotto"
# recorded, 130 / 143; the next run completes. The run is stopped with
# SIGSTOP once it printed the line, so the signal lands at a known phase.
# Fault: the run died where the signal found it.
# Waits until process $3 printed the line $2 into file $1 (returns 1 when it
# ended first).
wait_line() {
  local file=$1 line=$2 pid=$3
  until tr -d '\r' <"$file" | grep -qxF -- "$line"; do
    kill -0 "$pid" 2>/dev/null || return 1
    read -r -t 0.002 -u "$holders_tick" || true
  done
}
# An installation whose run lasts long enough after each of these lines
# for the signal to land before its end (about a second in a debug build).
big="$work/big"
"$RIAPRI_INSTALLATION" "$big" --companies 1,3 --closing-year "$closing" --articles 400 \
  --warehouse-movements 40000 --accounting-movements 3000 --open-items 1500 \
  --schedule-entries 10000 --document-rows 400 >/dev/null
for point in "INT|130|backup di sicurezza degli archivi in corso..." \
  "TERM|143|creazione nuovi archivi in corso..." \
  "INT|130|sto inizializzando il nuovo archivio..."; do
  IFS='|' read -r sig code line <<<"$point"
  what="SIG$sig at '$line'"
  # Under load the watcher may see the line only after the run has gone
  # past every later safe point; such a miss (the run done, exit 0) is
  # tried again, a few times, before it counts as the fault it looks like.
  for attempt in 1 2 3; do
    c=$(fresh "$big" "sig")
    # The program itself in the background, not a function's subshell: the
    # signals are for it.
    "$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing" >"$work/out" 2>"$work/err" &
    pid=$!
    sent=0
    if wait_line "$work/out" "$line" "$pid" && kill -STOP "$pid" 2>/dev/null; then
      kill -"$sig" "$pid"
      kill -CONT "$pid"
      sent=1
    fi
    status=0
    wait "$pid" || status=$?
    [ "$sent" = 1 ] && ! { [ "$status" -eq 0 ] && grep -qF "APERTURA NUOVO ESERCIZIO" "$work/out"; } &&
      break
  done
  [ "$sent" = 1 ] || fail "$what: the run ended before the signal"
  expect_status "$what" "$status" "$code"
  expect_line "$what" "$work/out" "riapertura archivi: lavoro interrotto"
  ! grep -qF "APERTURA NUOVO ESERCIZIO" "$work/out" || fail "$what: the run went on to its end"
  # Company 3 comes after any of these points: never initialised.
  a=$(archive "$c" 3 "$new")
  [ ! -e "$a" ] || [ "$(q "$a" 'select count(*) from MOV_MAG')" != 0 ] ||
    fail "$what: company 3 was initialised after the stop"
  check_installation "$c" "$what" "$big"
  status=0
  run "$c" >"$work/again" 2>&1 || status=$?
  expect_status "$what, run again" "$status" 0
  [ "$(q "$a" 'select count(*) from MOV_MAG')" = 0 ] || fail "$what, run again: not initialised"
done

# --- one riapri per installation. Fault: two runs removed each other's
# temporaries and failed with misleading errors.
what="second riapri"
c=$(fresh "$big" lock)
"$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing" >"$work/first" 2>&1 &
first=$!
if wait_line "$work/first" "creazione nuovi archivi in corso..." "$first" &&
  kill -STOP "$first" 2>/dev/null; then
  listing() { find "$c" -printf '%p %s %T@\n' | sort; }
  before=$(listing)
  for cmd in "run --yes" "opening-stock --company 1" "open-items --company 1" \
    "stock-recompute --company 1"; do
    status=0
    # shellcheck disable=SC2086
    "$RIAPRI" $cmd --drive "C=$c" --closing-year "$closing" >"$work/out" 2>"$work/err" ||
      status=$?
    expect_status "$what: $cmd" "$status" 2
    expect_line "$what: $cmd" "$work/err" "another riapri is working on this installation (since "
    expect_line "$what: $cmd" "$work/err" ", process $first)"
  done
  [ "$(listing)" = "$before" ] || fail "$what: the refused commands changed the installation"
  kill -CONT "$first"
else
  fail "$what: the first run ended early: $(cat "$work/first")"
fi
status=0
wait "$first" || status=$?
expect_status "$what: the first run" "$status" 0
check_installation "$c" "$what" "$big"
# A lock left by a process that died is taken over.
what="stale installation lock"
c=$(fresh "$done_tpl" stale)
sh -c 'echo "$$ 1700000000" >"$1"' sh "$c/$rel/riapri.lock"
status=0
run "$c" >"$work/out" 2>"$work/err" || status=$?
expect_status "$what" "$status" 0
check_installation "$c" "$what"

finish field_run_test "all cases passed"
