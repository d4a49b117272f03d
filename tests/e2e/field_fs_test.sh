#!/usr/bin/env bash
# The run's copies on an installation as it is found in the field, each case
# on a fresh copy of one generated installation, through the real command
# line: planted links, another user's owners and modes, a sparse file and a
# low limit of open files, folder names that differ only in case, a safety
# copy an interrupted run left behind, and programs committing into
# archives while they are copied. Each case names the fault it shows.
set -euo pipefail
source "$(dirname "$0")/common.sh"

copy="Copia_dati_$(date +%d%m%Y)"
tpl="$work/template"
"$RIAPRI_INSTALLATION" "$tpl" --config "$conf" --companies 1,3 --closing-year "$closing" >/dev/null

# A fresh installation for one case: $c (drive C:), $base, $out, $err.
fresh() {
  c="$work/$1"
  cp -a "$tpl" "$c"
  base="$c/$rel"
  out="$work/$1.out"
  err="$work/$1.err"
}
# Runs the rollover on $c; sets $status.
run() {
  status=0
  "$RIAPRI" run --config "$conf" --drive "C=$c" --yes --closing-year "$closing" >"$out" 2>"$err" ||
    status=$?
}
expect_status() { [ "$status" -eq "$2" ] || fail "$1: exit $status, expected $2: $(cat "$err")"; }
expect_line() { grep -qF -- "$3" "$2" || fail "$1: no line with '$3' in $(basename "$2"): $(cat "$2")"; }
archive() { echo "$base/dati/esercizi/Azienda_$1/$2/dati.mdb"; }
closing_unchanged() {
  for n in 1 3; do
    cmp -s "$(archive "$n" "$closing")" "$tpl/$rel/dati/esercizi/Azienda_$n/$closing/dati.mdb" ||
      fail "$1: company $n's closing-year archive changed"
  done
}
attrs() { stat -c '%u:%g %a' "$1"; }

# --- links: a safety copy planted as a link to a folder outside is not
# written through: the run makes its own copy beside it.
fresh copy_link
mkdir "$work/outside1"
ln -s "$work/outside1" "$base/$copy"
run
expect_status "copy as a link" 0
[ -z "$(ls -A "$work/outside1")" ] || fail "copy as a link: written outside the installation"
[ -L "$base/$copy" ] || fail "copy as a link: the link was replaced"
cmp -s "$base/${copy}_2/esercizi/Azienda_3/$closing/dati.mdb" "$tpl/$rel/dati/esercizi/Azienda_3/$closing/dati.mdb" ||
  fail "copy as a link: the run's copy is not beside it"

# --- links: a new-year folder planted as a link is refused, its target and
# the archive in it left alone.
fresh year_link
mkdir "$work/outside2"
cp "$(archive 1 "$closing")" "$work/outside2/dati.mdb"
cp "$work/outside2/dati.mdb" "$work/victim.mdb"
ln -s "$work/outside2" "$base/dati/esercizi/Azienda_1/$new"
run
expect_status "year folder as a link" 1
expect_line "year folder as a link" "$out" "symbolic link"
# Passed over before any copy, as the dry run says.
expect_line "year folder as a link" "$out" "azienda n. 1 non riaperta: la cartella del nuovo esercizio non è una cartella (a symbolic link)"
cmp -s "$work/outside2/dati.mdb" "$work/victim.mdb" || fail "year folder as a link: archive outside changed"
[ "$(ls -A "$work/outside2")" = dati.mdb ] || fail "year folder as a link: written outside"
closing_unchanged "year folder as a link"

# --- links: the log file planted as a link to a file outside is not
# written through; the run stops before any change.
fresh log_link
echo "victim" >"$work/victim.txt"
mkdir -p "$base/dati/Tmp"
ln -s "$work/victim.txt" "$base/dati/Tmp/log_Riapertura_$new.txt"
run
expect_status "log file as a link" 2
expect_line "log file as a link" "$err" "symbolic link"
[ "$(cat "$work/victim.txt")" = victim ] || fail "log file as a link: written through the link"
[ ! -e "$base/$copy" ] || fail "log file as a link: a safety copy was made"
closing_unchanged "log file as a link"

# --- links: a link nested in the data folder that leads back to a folder
# holding it (the root, a parent, the data folder) or to nothing cannot be
# copied as its content: the run stops before any change, naming it.
for k in "radice:/" "esercizi/su:.." "esercizi/Azienda_1/giro:DATA" "esercizi/perso:/nessuno/qui"; do
  link=${k%%:*}
  target=${k#*:}
  fresh "nested_${link//\//_}"
  [ "$target" = DATA ] && target="$base/dati"
  ln -s "$target" "$base/dati/$link"
  run
  expect_status "link $link" 2
  expect_line "link $link" "$err" "the link $base/dati/$link (to $target) leads"
  [ ! -e "$base/$copy" ] && [ -z "$(find "$base" -maxdepth 1 -name '.~riapri-*')" ] ||
    fail "link $link: a safety copy was made"
  [ ! -e "$base/dati/esercizi/Azienda_1/$new" ] || fail "link $link: a new-year folder was made"
  closing_unchanged "link $link"
done

# --- owners and modes: a data folder of the product's user (files 0660,
# folders 0770, one private folder 0700), run as root: the copies, the
# new-year folders and the archives keep them; the work folder and the log
# the run makes take their folder's.
if [ "$(id -u)" -eq 0 ]; then
  fresh owners
  rm -rf "$base/dati/Tmp"
  mkdir "$base/dati/privata"
  chown -R 1234:1234 "$base/dati"
  find "$base/dati" -type f -exec chmod 0660 {} +
  find "$base/dati" -type d -exec chmod 0770 {} +
  chmod 0700 "$base/dati/privata"
  run
  expect_status "owners" 0
  for n in 1 3; do
    [ "$(attrs "$base/dati/esercizi/Azienda_$n/$new")" = "1234:1234 770" ] ||
      fail "owners: new-year folder $n is $(attrs "$base/dati/esercizi/Azienda_$n/$new")"
    [ "$(attrs "$(archive "$n" "$new")")" = "1234:1234 660" ] ||
      fail "owners: new-year archive $n is $(attrs "$(archive "$n" "$new")")"
  done
  [ "$(attrs "$base/$copy/privata")" = "1234:1234 700" ] ||
    fail "owners: private folder's copy is $(attrs "$base/$copy/privata")"
  [ "$(attrs "$base/$copy/esercizi/Azienda_1/$closing/dati.mdb")" = "1234:1234 660" ] ||
    fail "owners: archive's safety copy is $(attrs "$base/$copy/esercizi/Azienda_1/$closing/dati.mdb")"
  [ "$(attrs "$base/dati/Tmp")" = "1234:1234 770" ] || fail "owners: work folder is $(attrs "$base/dati/Tmp")"
  [ "$(stat -c '%u:%g' "$base/dati/Tmp/log_Riapertura_$new.txt")" = "1234:1234" ] ||
    fail "owners: log file is $(attrs "$base/dati/Tmp/log_Riapertura_$new.txt")"
fi

# --- copy limits: a 2 GB sparse file stays sparse in the safety copy, and
# 400 files copy with 64 open files allowed.
fresh limits
truncate -s 2G "$base/dati/sparso.bin"
printf 'dati' | dd of="$base/dati/sparso.bin" bs=1 seek=$((1 << 30)) conv=notrunc status=none
mkdir "$base/dati/molti"
for i in $(seq 1 400); do echo "$i" >"$base/dati/molti/f$i"; done
status=0
(ulimit -n 64 && exec "$RIAPRI" run --config "$conf" --drive "C=$c" --yes --closing-year "$closing") \
  >"$out" 2>"$err" || status=$?
expect_status "copy limits" 0
[ "$(stat -c %s "$base/$copy/sparso.bin")" -eq $((2 << 30)) ] || fail "copy limits: sparse file size"
[ "$(du -k "$base/$copy/sparso.bin" | cut -f1)" -le 1024 ] 2>/dev/null ||
  fail "copy limits: sparse file takes $(du -k "$base/$copy/sparso.bin" | cut -f1) KB"
cmp -s "$base/dati/sparso.bin" "$base/$copy/sparso.bin" || fail "copy limits: sparse file differs"
[ "$(ls "$base/$copy/molti" | wc -l)" -eq 400 ] || fail "copy limits: not all 400 files copied"

# --- folder names that differ only in case: with dati and DATI both
# present, the run stops with a message naming them, before any change.
fresh case_clash
mkdir "$base/DATI"
run
expect_status "dati and DATI" 2
expect_line "dati and DATI" "$err" "'DATI', 'dati'"
[ ! -e "$base/$copy" ] && [ ! -e "$base/dati/esercizi/Azienda_1/$new" ] && [ ! -e "$base/dati/Tmp" ] ||
  fail "dati and DATI: the installation changed"
closing_unchanged "dati and DATI"

# --- interruptions: a temporary safety copy an interrupted run left goes
# away; a safety copy of the same day is left as it is, the run's own goes
# beside it.
fresh leftover
mkdir -p "$base/.~riapri-$copy.tmp/esercizi" "$base/.~riapri-Copia_dati_01012020.tmp"
echo half >"$base/.~riapri-$copy.tmp/esercizi/half.mdb"
mkdir -p "$base/$copy"
echo earlier >"$base/$copy/solo_prima.txt"
run
expect_status "leftover copy" 0
[ -z "$(find "$base" -maxdepth 1 -name '.~riapri-*')" ] || fail "leftover copy: temporaries stay"
[ "$(cat "$base/$copy/solo_prima.txt" 2>/dev/null)" = earlier ] || fail "leftover copy: earlier file lost"
[ ! -e "$base/$copy/esercizi" ] || fail "leftover copy: the earlier copy was written into"
cmp -s "$base/${copy}_2/esercizi/Azienda_3/$closing/dati.mdb" "$(archive 3 "$closing")" ||
  fail "leftover copy: archive not in the safety copy"

# --- snapshots: programs commit into archives of the closing-year folder
# (one in rollback-journal mode, one in WAL mode) all through the run; the
# safety copy and the new-year copy of each hold one commit, and every
# commit the programs made is in their archive.
fresh writers
rows=1000
# Commits into $1 until the file $2 appears, then ends cleanly. Each commit
# numbers every row anew and adds one, so that a copy that mixes two commits
# shows two numbers or a wrong count; it prints each number committed.
writer() {
  {
    echo ".timeout 60000"
    echo "PRAGMA synchronous=OFF;"
    while [ ! -e "$2" ]; do
      echo "BEGIN IMMEDIATE; UPDATE t SET gen = gen + 1;"
      echo "INSERT INTO t SELECT max(id) + 1, (SELECT gen FROM t WHERE id = 1), x'00' FROM t;"
      echo "COMMIT; SELECT gen FROM t WHERE id = 1;"
    done
  } | sqlite3 "$1"
}
writer_pids=()
for mode in delete wal; do
  db="$base/dati/esercizi/Azienda_1/$closing/$mode.mdb"
  sqlite3 "$db" "PRAGMA journal_mode=$mode;
    CREATE TABLE t(id INTEGER PRIMARY KEY, gen INTEGER, pad BLOB);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
    INSERT INTO t SELECT i, 0, randomblob(4000) FROM n;" >/dev/null
  writer "$db" "$work/stop" >"$work/writer_$mode.out" 2>&1 &
  writer_pids+=($!)
done
for mode in delete wal; do
  until [ -s "$work/writer_$mode.out" ]; do sleep 0.05; done
done
run
touch "$work/stop"
for pid in "${writer_pids[@]}"; do wait "$pid" || fail "writers: a writer failed"; done
expect_status "writers" 0
for mode in delete wal; do
  src="$base/dati/esercizi/Azienda_1/$closing/$mode.mdb"
  last=$(grep -E '^[0-9]+$' "$work/writer_$mode.out" | tail -1) || last=none
  grep -qvE '^[0-9]+$' "$work/writer_$mode.out" &&
    fail "writers ($mode): $(grep -vE '^[0-9]+$' "$work/writer_$mode.out" | head -3)"
  [ "$(sqlite3 "$src" 'SELECT min(gen) || " " || max(gen) || " " || count(*) FROM t')" = \
    "$last $last $((rows + last))" ] || fail "writers ($mode): committed work missing in the archive"
  for cp in "$base/$copy/esercizi/Azienda_1/$closing/$mode.mdb" \
    "$base/dati/esercizi/Azienda_1/$new/$mode.mdb"; do
    [ "$(sqlite3 "$cp" 'PRAGMA integrity_check')" = ok ] || fail "writers ($mode): $cp is damaged"
    got=$(sqlite3 "$cp" "SELECT count(DISTINCT gen) || ' ' || (count(*) - $rows - max(gen)) FROM t" 2>&1) ||
      true
    [ "$got" = "1 0" ] || fail "writers ($mode): $cp holds no single commit ($got)"
  done
  echo "writers ($mode): $last commits during the run"
done
closing_unchanged "writers"

finish field_fs_test "all cases passed"
