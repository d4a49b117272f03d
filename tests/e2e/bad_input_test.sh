#!/usr/bin/env bash
# Bad input met by real processes: a data folder on a small file system that
# fills up during each copy, archives held by another process's write lock,
# archives that are not SQLite files. Each case ends with a message and its
# exit status, within a bounded time, and no closing-year archive changes.
set -euo pipefail
source "$(dirname "$0")/common.sh"

mounts=()
holder=""
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

generate() {
  "$RIAPRI_INSTALLATION" "$1" --companies 1,3 --closing-year "$closing" \
    --warehouse-movements 20000 >/dev/null
}
tpl="$work/template"
generate "$tpl"
cases=0

# Runs riapri on installation $1 with a bound on its time; $2 is the expected
# exit status, the rest its arguments. Output in $work/out.
riapri_on() {
  local c=$1 expected=$2 status=0
  shift 2
  cases=$((cases + 1))
  timeout 120 "$RIAPRI" "$@" --drive "C=$c" --closing-year "$closing" >"$work/out" 2>&1 \
    </dev/null || status=$?
  [ "$status" -ne 124 ] || fail "riapri $* on $c: still running after 120 s"
  [ "$status" -eq "$expected" ] ||
    fail "riapri $* on $c: exit $status, expected $expected: $(tail -n 5 "$work/out")"
}
said() { grep -qF -- "$1" "$work/out" || fail "$2: message missing: $1"; }
closing_unchanged() {
  local n
  for n in 1 3; do
    cmp -s "$(archive "$tpl" "$n" "$closing")" "$(archive "$1" "$n" "$closing")" ||
      fail "$2: closing-year archive of company $n changed"
  done
}
no_temporaries() {
  local left
  left=$(find "$1" -name '.~riapri-*' | head -n 3)
  [ -z "$left" ] || fail "$2: temporaries left: $left"
}

# --- a data folder on a small file system without room for the copies: the
# run stops before it copies anything, as the dry run says it would. (A copy
# that fails on a full disk midway is left to the unit tests, which inject
# the failure.)
if mkdir -p "$work/probe" && mount -t tmpfs -o size=1m tmpfs "$work/probe" 2>/dev/null; then
  mounts+=("$work/probe")
  install_kb=$(($(du -sk "$tpl" | cut -f1) + 64))
  data_kb=$(du -sk "$tpl/$rel/dati" | cut -f1)
  archive_kb=$(du -k "$(archive "$tpl" 1 "$closing")" | cut -f1)
  # Room for the installation and half the safety copy; then for the safety
  # copy and half of the first new-year archive.
  for case_ in "safety copy|$((install_kb + data_kb / 2))" \
    "new-year creation|$((install_kb + data_kb + archive_kb / 2))"; do
    what="no room for the ${case_%|*}"
    m="$work/small-${#mounts[@]}"
    mkdir -p "$m"
    mount -t tmpfs -o "size=${case_#*|}k" tmpfs "$m"
    mounts+=("$m")
    cp -a "$tpl/." "$m/"
    riapri_on "$m" 2 run --dry-run
    said "the run would stop: not enough free space for the copies: " "$what, dry run"
    riapri_on "$m" 2 run --yes
    said "riapri run: the run stopped: not enough free space for the copies: " "$what"
    closing_unchanged "$m" "$what"
    no_temporaries "$m" "$what"
    [ -z "$(find "$m/$rel" -maxdepth 1 -name 'Copia_dati_*')" ] || fail "$what: a safety copy was made"
    [ -z "$(find "$m/$rel/dati/esercizi" -path "*/$new*")" ] || fail "$what: new year created"
  done
else
  echo "no tmpfs mount here (not root?): full-disk cases left to the unit tests"
fi

# --- archives held by another process's write lock
c="$work/locked"
cp -a "$tpl" "$c"
mkfifo "$work/lock.in"
# Holds an exclusive lock on $1 until the descriptor 7 is closed. The holder
# waits for the probes' shared locks: without a busy timeout its BEGIN
# EXCLUSIVE failed when a probe was reading at that moment, and riapri then
# ran on an archive nobody held.
hold_lock() {
  sqlite3 "$1" <"$work/lock.in" >/dev/null 2>&1 &
  holder=$!
  exec 7>"$work/lock.in"
  printf '.timeout 60000\nBEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master;\n' >&7
  local tries=0
  until ! sqlite3 "$1" 'select count(*) from sqlite_master' >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 1000 ] || { fail "the holder never took the lock on $1"; break; }
    sleep 0.01
  done
}
release_lock() {
  exec 7>&-
  wait "$holder" 2>/dev/null || true
  holder=""
}
# A build with test points waits 300 ms for a locked archive, not 5 s.
export RIAPRI_TEST_BUSY_TIMEOUT_MS=300
# The closing archive is opened read-only and needs no write lock; but under
# another process's exclusive lock (a commit under way) not even a read may
# go on: 3218 after the busy timeout, the general error, nothing changed.
hold_lock "$(archive "$c" 1 "$closing")"
start=$SECONDS
riapri_on "$c" 2 run --yes
# No safety copy can hold the archive in one state: the run stops before
# any change.
said "Error 70 (Permission denied: the archive" "closing archive locked"
said "Copia di salvataggio non riuscita: nessun archivio è stato modificato." \
  "closing archive locked"
release_lock
closing_unchanged "$c" "closing archive locked"
echo "closing archive locked: refused after $((SECONDS - start)) s"
riapri_on "$c" 0 run --yes
before=$(sqlite3 "$(archive "$c" 1 "$new")" 'select count(*) from MOV_CONT')
hold_lock "$(archive "$c" 1 "$new")"
# Nothing could be written: stopped (2), naming the company and the archive.
riapri_on "$c" 2 open-items --company 1
said "in procedure CREAZIONI_MOVIMENTI_CONTABILI of Form frmRiapri" "new archive locked"
said "riapri open-items: company 1: stopped by an error, nothing was changed; closing year $closing: " \
  "new archive locked"
said "; new year $new: $(archive "$c" 1 "$new")" "new archive locked"
riapri_on "$c" 2 opening-stock --company 1
said "in procedure CREAZIONE_MOVIMENTI_MAGAZZINO of Form frmRiapri" "new archive locked"
said "riapri opening-stock: company 1: stopped by an error, nothing was changed;" "new archive locked"
release_lock
unset RIAPRI_TEST_BUSY_TIMEOUT_MS
[ "$(sqlite3 "$(archive "$c" 1 "$new")" 'select count(*) from MOV_CONT')" = "$before" ] ||
  fail "new archive locked: open items written"
closing_unchanged "$c" "new archive locked"

# --- archives that are not SQLite files
for spoil in "not SQLite|printf 'Standard Jet DB'" "truncated|truncate -s 2048" \
  "empty|truncate -s 0"; do
  what="closing archive ${spoil%|*}"
  c="$work/spoilt"
  rm -rf "$c" && cp -a "$tpl" "$c"
  a=$(archive "$c" 3 "$closing")
  if [ "${spoil%|*}" = "not SQLite" ]; then printf 'Standard Jet DB' >"$a"; else ${spoil#*|} "$a"; fi
  cp "$a" "$work/spoilt.mdb"
  # Passed over before any copy; company 1 is reopened all the same.
  riapri_on "$c" 1 run --yes
  said "azienda n. 3 non riaperta: l'archivio dell'esercizio $closing non è utilizzabile (" "$what"
  said "NON eseguita" "$what"
  [ ! -e "$(archive "$c" 3 "$new")" ] || fail "$what: company 3 was copied into the new year"
  [ "$(sqlite3 "$(archive "$c" 1 "$new")" 'select Progr_Fatture from CONTATORI')" = 0 ] ||
    fail "$what: company 1 was not reopened"
  cmp -s "$a" "$work/spoilt.mdb" || fail "$what: the archive was changed"
  cmp -s "$(archive "$tpl" 1 "$closing")" "$(archive "$c" 1 "$closing")" ||
    fail "$what: company 1's archive changed"
  riapri_on "$c" 2 open-items --company 3
  said "in procedure CREAZIONI_MOVIMENTI_CONTABILI of Form frmRiapri" "$what, open items"
done

finish bad_input_test "$cases cases, all checks passed"
