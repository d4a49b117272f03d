#!/usr/bin/env bash
# Crash safety: `riapri run`, `riapri opening-stock` and `riapri open-items`
# killed with SIGKILL at points spread over each phase of their work. After
# every kill: the closing-year archives are byte for byte as before; each
# new-year archive is absent, an intact copy of the closing year, or fully
# initialised, never in between; no partial file sits under a name the
# product reads; running the same command again completes and gives the
# result of a run never interrupted.
#
# A kill point is a phase (the event line that opens it on standard output)
# and a fraction of that phase's length in an uninterrupted run: the script
# waits for the line, then for the fraction, then kills. The phase a kill
# really hit is the last event line the program printed.
#
# RIAPRI_CRASH_POINTS=N sets the kill points per phase of the run (default
# 8, or 2 when the program is built with AddressSanitizer).
set -euo pipefail
source "$(dirname "$0")/common.sh"

if ldd "$RIAPRI" 2>/dev/null | grep libasan >/dev/null; then
  per_phase=${RIAPRI_CRASH_POINTS:-2}
  op_points=2
else
  per_phase=${RIAPRI_CRASH_POINTS:-8}
  op_points=6
fi

# Years that put today inside the new year, so that the date gate opens.
companies=(1 3)
tpl="$work/template"
"$RIAPRI_INSTALLATION" "$tpl" --companies 1,3 --closing-year "$closing" --articles 400 \
  --warehouse-movements 40000 --accounting-movements 3000 --open-items 1500 \
  --schedule-entries 10000 --document-rows 400 >/dev/null

# Content of an archive as SQLite sees it (a hot journal beside the file is
# rolled back first, as on any open).
content() { sqlite3 "$1" .dump | sha256sum | cut -d' ' -f1; }
integrity() { sqlite3 "$1" 'PRAGMA integrity_check'; }
now_ms() { local t=$EPOCHREALTIME; echo $((${t/./} / 1000)); }

# Runs a command with its standard output timestamped line by line, in
# milliseconds from its start, into $1.
timestamped() {
  local out=$1
  shift
  local start line t
  start=$(now_ms)
  # No command substitution per line: a fork for each would lag behind.
  while IFS= read -r line; do
    t=$EPOCHREALTIME
    printf '%d\t%s\n' $((${t/./} / 1000 - start)) "$line"
  done < <("$@" 2>"$out.err"; echo "$?" >"$out.status") >"$out"
  return "$(cat "$out.status")"
}
# Milliseconds at which the first line equal to $2 appeared in timestamped $1.
line_time() { awk -F'\t' -v l="$2" '$2 == l { print $1; exit }' "$1"; }
last_line_time() { awk -F'\t' -v l="$2" '$2 == l { t = $1 } END { print t }' "$1"; }

# Waits until process $3 printed the line $1 into file $2, or ended. Reads
# with the shell's own builtins: a poll that starts a process per look
# would land kills well after the line.
wait_for_line() {
  local marker=$1 file=$2 pid=$3 line partial="" fd
  exec {fd}<"$file"
  while :; do
    if IFS= read -r -u "$fd" line; then
      line="$partial$line"
      partial=""
      [ "${line%$'\r'}" = "$marker" ] && break
    else
      partial+="$line"
      kill -0 "$pid" 2>/dev/null || break
      read -r -t 0.002 -u "$tick" || true
    fi
  done
  exec {fd}<&-
}
# A descriptor that never has data: `read -t` on it is a sleep without a
# process.
mkfifo "$work/tick"
exec {tick}<>"$work/tick"

# Kills `$@` (run in the background, output to $3) once the line $1 has been
# printed (or at once when $1 is empty) and then $2 seconds have passed.
kill_at() {
  local marker=$1 delay=$2 out=$3
  shift 3
  : >"$out"
  "$@" >"$out" 2>"$out.err" &
  local pid=$!
  [ -z "$marker" ] || wait_for_line "$marker" "$out" "$pid"
  read -r -t "$delay" -u "$tick" || true
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# True when the rollback journal $1 can change its database: it exists and
# its header carries the journal's magic number. SQLite writes that number
# only once the journal is synced and before any page of the database
# changes; a journal without it is ignored and replaced by the next write.
live_journal() {
  [ -s "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = d9d505f920a163d7 ]
}

# The phase a killed run had reached, from the last event line it printed.
run_phase() {
  local last
  last=$(tr -d '\r' <"$1" | grep -v '^\[\|^Continuare?$\|^$' | tail -n 1 || true)
  case "$last" in
    "") echo discovery ;;
    "backup di sicurezza degli archivi in corso...") echo safety-copy ;;
    "creazione nuovi archivi in corso...") echo new-year-creation ;;
    "riapertura archivi conclusa"*) echo finished ;;
    *) echo initialisation ;;
  esac
}

# --- the reference: one run never interrupted
ref="$work/ref"
cp -a "$tpl" "$ref"
status=0
timestamped "$work/ref.out" "$RIAPRI" run --yes --drive "C=$ref" --closing-year "$closing" ||
  status=$?
[ "$status" -eq 0 ] || {
  echo "reference run: exit $status: $(cat "$work/ref.out.err")" >&2
  exit 1
}
declare -A fresh done_content
for n in "${companies[@]}"; do
  fresh[$n]=$(content "$(archive "$tpl" "$n" "$closing")")
  done_content[$n]=$(content "$(archive "$ref" "$n" "$new")")
  [ "${fresh[$n]}" != "${done_content[$n]}" ] || fail "reference: company $n was not initialised"
done
t_backup=$(line_time "$work/ref.out" "backup di sicurezza degli archivi in corso...")
t_create=$(line_time "$work/ref.out" "creazione nuovi archivi in corso...")
t_init=$(line_time "$work/ref.out" "ripristino magazzino azienda n. 1 in corso...")
t_end=$(line_time "$work/ref.out" "riapertura archivi conclusa con successo!")
echo "reference run: ${t_end} ms (safety copy at $t_backup, creation at $t_create," \
  "initialisation at $t_init)"

# Kill points: marker line, and the length of the phase it opens.
phases=(
  "|$t_backup"
  "backup di sicurezza degli archivi in corso...|$((t_create - t_backup))"
  "creazione nuovi archivi in corso...|$((t_init - t_create))"
  "ripristino magazzino azienda n. 1 in corso...|$((t_end - t_init))"
)

# Checks after a kill of the run on installation $1; $2 names the kill.
check_after_run_kill() {
  local c=$1 what=$2 n f name
  local base="$c/$rel"
  for n in "${companies[@]}"; do
    cmp -s "$(archive "$tpl" "$n" "$closing")" "$(archive "$c" "$n" "$closing")" ||
      fail "$what: closing-year archive of company $n changed"
  done
  # Only product files or our own temporaries in the company year folders;
  # a safety copy of a closing-year archive is whole.
  while IFS= read -r -d '' f; do
    name=${f##*/}
    case "$name" in
      dati.mdb | dati.mdb-journal) ;;
      .~riapri-*.tmp) temps=$((temps + 1)) ;;
      *) fail "$what: unexpected file $f" ;;
    esac
  done < <(find "$base/dati/esercizi" -mindepth 3 -type f -print0)
  for f in "$base"/Copia_dati_*/esercizi/Azienda_*/"$closing"/dati.mdb; do
    [ -e "$f" ] || continue
    n=${f%/"$closing"/dati.mdb}
    n=${n##*Azienda_}
    cmp -s "$f" "$(archive "$tpl" "$n" "$closing")" || fail "$what: partial safety copy $f"
  done
  for n in "${companies[@]}"; do
    local a
    a=$(archive "$c" "$n" "$new")
    [ -e "$a" ] || continue
    # Look at a copy, so that the next run meets the archive as the kill
    # left it; the copy takes the journal along and SQLite rolls it back.
    local scratch="$work/scratch"
    rm -rf "$scratch" && mkdir "$scratch"
    cp -a "$a" "$scratch/dati.mdb"
    if [ -e "$a-journal" ]; then
      if live_journal "$a-journal"; then
        journals=$((journals + 1))
      else
        inert=$((inert + 1))
      fi
      cp -a "$a-journal" "$scratch/dati.mdb-journal"
    fi
    local ok
    ok=$(integrity "$scratch/dati.mdb" 2>&1 || true)
    [ "$ok" = ok ] || fail "$what: company $n new-year archive damaged: $ok"
    ! live_journal "$scratch/dati.mdb-journal" || fail "$what: company $n journal not rolled back"
    local got
    got=$(content "$scratch/dati.mdb")
    if [ "$got" = "${fresh[$n]}" ]; then
      states[copied]=$((${states[copied]:-0} + 1))
    elif [ "$got" = "${done_content[$n]}" ]; then
      states[initialised]=$((${states[initialised]:-0} + 1))
    else
      fail "$what: company $n new-year archive half initialised"
    fi
  done
}

# Checks the installation $1 after a run completed again; $2 names it.
check_completed() {
  local c=$1 what=$2 n
  for n in "${companies[@]}"; do
    cmp -s "$(archive "$tpl" "$n" "$closing")" "$(archive "$c" "$n" "$closing")" ||
      fail "$what: closing-year archive of company $n changed"
    local a
    a=$(archive "$c" "$n" "$new")
    ! live_journal "$a-journal" || fail "$what: live journal beside company $n's new archive"
    [ "$(integrity "$a" 2>&1)" = ok ] || fail "$what: company $n new archive damaged"
    [ "$(content "$a")" = "${done_content[$n]}" ] ||
      fail "$what: company $n new archive differs from an uninterrupted run"
  done
  local left
  left=$(find "$c/$rel" -name '.~riapri-*' | head -n 3)
  [ -z "$left" ] || fail "$what: temporaries left: $left"
}

# --- the run, killed at each point, then run again
declare -A hit states
kills=0 journals=0 inert=0 temps=0
for point in "${phases[@]}"; do
  marker=${point%|*}
  length=${point#*|}
  for ((i = 0; i < per_phase; i++)); do
    c="$work/k"
    rm -rf "$c" && cp -a "$tpl" "$c"
    delay=$(awk -v l="$length" -v i="$i" -v k="$per_phase" 'BEGIN { printf "%.3f", l * (i + 0.5) / k / 1000 }')
    kill_at "$marker" "$delay" "$work/k.out" \
      "$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing"
    phase=$(run_phase "$work/k.out")
    hit[$phase]=$((${hit[$phase]:-0} + 1))
    kills=$((kills + 1))
    what="run kill $kills (${marker:-start} +${delay}s, hit $phase)"
    check_after_run_kill "$c" "$what"
    status=0
    "$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing" >"$work/again.out" \
      2>"$work/again.err" || status=$?
    [ "$status" -eq 0 ] || fail "$what: run again: exit $status: $(head -c 500 "$work/again.err")"
    check_completed "$c" "$what, run again"
  done
done
summary="run: $kills kills survived by phase:"
for p in discovery safety-copy new-year-creation initialisation finished; do
  summary+=" $p ${hit[$p]:-0}"
done
summary+="; new-year archives found copied ${states[copied]:-0}, initialised"
summary+=" ${states[initialised]:-0}; journals left: live $journals, inert $inert;"
summary+=" temporaries left $temps"
echo "$summary"

# --- a live journal left beside a new archive, and the closing year changed
# before the next run: the journal must not be played back into the copy.
# The change is to a table the initialisation empties, so that the archive,
# read as its next open shows it (the journal rolled back), holds no
# new-year work and is replaced; a kept table changed would be work, and
# the company passed over.
c="$work/k"
rm -rf "$c" && cp -a "$ref" "$c"
a=$(archive "$c" 1 "$new")
mkfifo "$work/writer.in"
sqlite3 "$a" <"$work/writer.in" >/dev/null 2>&1 &
writer=$!
exec {to_writer}>"$work/writer.in"
# A small cache spills changed pages into the file before any commit.
echo "PRAGMA cache_size=2; BEGIN; UPDATE MOV_CONT SET Totale_Mov_Cont = Totale_Mov_Cont + 1;
  UPDATE ANAG_ART SET DescrArt = DescrArt || 'x'; SELECT 1;" >&"$to_writer"
for ((i = 0; i < 500; i++)); do
  ! live_journal "$a-journal" || break
  read -r -t 0.01 -u "$tick" || true
done
sleep 0.2
kill -KILL "$writer"
wait "$writer" 2>/dev/null || true
exec {to_writer}>&-
if live_journal "$a-journal"; then
  sqlite3 "$(archive "$c" 1 "$closing")" 'INSERT INTO MOV_MAG SELECT * FROM MOV_MAG LIMIT 200'
  failed_before=$failures
  status=0
  "$RIAPRI" run --yes --drive "C=$c" --closing-year "$closing" >"$work/again.out" \
    2>"$work/again.err" || status=$?
  [ "$status" -eq 0 ] || fail "live journal: run again: exit $status"
  [ "$(integrity "$a" 2>&1)" = ok ] || fail "live journal: the new archive was damaged"
  "$RIAPRI" verify --company 1 --drive "C=$c" --closing-year "$closing" >"$work/verify.out" 2>&1 ||
    fail "live journal: the new archive is not the changed closing year's, initialised: $(tail -n 1 "$work/verify.out")"
  [ "$failures" -ne "$failed_before" ] ||
    echo "live journal beside a new archive: rolled back before the copy"
else
  fail "live journal: could not leave one to test with"
fi

# --- the carry-over operations on the new archive of the reference run
# Each projection leaves out the clock columns the operations write.
stock_state() {
  sqlite3 "$1" "select Progr_Mov_Mag, DataMov, DEP, CodArt, Qta, TipoMov from MOV_MAG order by 1;
    select CodArt, Giacenza1, giacenza2, giacenza3, giacenza4, giacenza5 from ANAG_ART order by rowid;
    select progr_mov_mag from CONTATORI;" | sha256sum | cut -d' ' -f1
}
items_state() {
  sqlite3 "$1" "select progr_mov_cont, ID_MOV_CONT, Data_Mov_Cont, Totale_Mov_Cont,
    Stato_PArtita from MOV_CONT order by rowid; select Progr_mov_cont from CONTATORI;" |
    sha256sum | cut -d' ' -f1
}

# $1 command, $2 state function, $3 first event line, $4 rerun allowed when done
op_kills() {
  local op=$1 state=$2 first=$3 rerun_done=$4
  local o="$work/op-ref" a before after length="" round
  # Two uninterrupted runs; the shorter gives the length of the work (a
  # busy machine stretches one now and then).
  for round in 1 2; do
    rm -rf "$o" && cp -a "$ref" "$o"
    a=$(archive "$o" 1 "$new")
    before=$($state "$a")
    local status=0
    timestamped "$work/op.out" "$RIAPRI" "$op" --company 1 --drive "C=$o" \
      --closing-year "$closing" || status=$?
    [ "$status" -eq 0 ] || {
      fail "$op: reference exit $status: $(head -c 500 "$work/op.out.err")"
      return
    }
    after=$($state "$a")
    [ "$before" != "$after" ] || fail "$op: the reference changed nothing"
    local t0 t1
    t0=$(line_time "$work/op.out" "$first")
    t1=$(awk -F'\t' 'END { print $1 }' "$work/op.out")
    if [ -z "$length" ] || [ $((t1 - t0)) -lt "$length" ]; then length=$((t1 - t0)); fi
  done
  echo "$op reference: ${length} ms of work after '$first'"
  local i none=0 all=0
  declare -A op_hit=()
  for ((i = 0; i < op_points; i++)); do
    local c="$work/op-k" delay got what
    rm -rf "$c" && cp -a "$ref" "$c"
    delay=$(awk -v l="$length" -v i="$i" -v k="$op_points" 'BEGIN { printf "%.3f", l * (i + 0.5) / k / 1000 }')
    kill_at "$first" "$delay" "$work/op-k.out" \
      "$RIAPRI" "$op" --company 1 --drive "C=$c" --closing-year "$closing"
    local last
    last=$(tr -d '\r' <"$work/op-k.out" | grep -v '^\[' | tail -n 1 || true)
    case "$last" in
      "") last=start ;;
      "$first") last=writing ;;
      "ripristino in corso articolo"*) last=recomputation ;;
      *) last=finished ;;
    esac
    op_hit[$last]=$((${op_hit[$last]:-0} + 1))
    what="$op kill $((i + 1)) (+${delay}s, hit $last)"
    a=$(archive "$c" 1 "$new")
    cmp -s "$(archive "$tpl" 1 "$closing")" "$(archive "$c" 1 "$closing")" ||
      fail "$what: closing-year archive changed"
    [ "$(integrity "$a" 2>&1)" = ok ] || fail "$what: new archive damaged"
    ! live_journal "$a-journal" || fail "$what: journal not rolled back by the next open"
    got=$($state "$a")
    if [ "$got" = "$before" ]; then
      none=$((none + 1))
      status=0
      "$RIAPRI" "$op" --company 1 --drive "C=$c" --closing-year "$closing" >"$work/again.out" \
        2>"$work/again.err" || status=$?
      [ "$status" -eq 0 ] || fail "$what: run again: exit $status"
      [ "$($state "$a")" = "$after" ] || fail "$what: run again differs from the reference"
    elif [ "$got" = "$after" ]; then
      all=$((all + 1))
      if [ "$rerun_done" = refused ]; then
        status=0
        "$RIAPRI" "$op" --company 1 --drive "C=$c" --closing-year "$closing" >"$work/again.out" \
          2>"$work/again.err" || status=$?
        [ "$status" -eq 2 ] || fail "$what: run again on a carried archive: exit $status"
        [ "$($state "$a")" = "$after" ] || fail "$what: the refused run changed the archive"
      fi
    else
      fail "$what: the new archive holds part of the operation's writes"
    fi
  done
  local by="" p
  for p in start writing recomputation finished; do by+=" $p ${op_hit[$p]:-0}"; done
  echo "$op: $op_points kills survived by phase:$by; none of the writes kept $none, all $all"
}
op_kills opening-stock stock_state "sto creando i movimenti di magazzino nel nuovo db" refused
op_kills open-items items_state "sto creando i movimenti contabili..." refused

finish crash_test "all checks passed"
