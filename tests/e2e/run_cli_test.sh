#!/usr/bin/env bash
# The rollover run from the command line on a generated installation: the
# whole run, the date gate, No without a terminal, wrong usage, no display.
set -euo pipefail
source "$(dirname "$0")/common.sh"
count() { sqlite3 "$1" "$2"; }

# The Jet password of the shipped settings: it must never be printed.
password=$(sed -n 's/^jet_password *= *//p' "$conf")

# Whether a faked date reaches the program (libfaketime may not load beside a
# sanitizer runtime): inside 2024 the run asks its question, else it refuses.
mkdir -p "$work/probe"
faketime '2024-03-05 10:00:00' "$RIAPRI" run --drive "C=$work/probe" </dev/null \
  >"$work/probe.out" 2>/dev/null || true
if grep -q '^\[Zerbix\] Prima di continuare' "$work/probe.out"; then
  mode=faketime
  closing=2023
  copy=Copia_dati_05032024
  riapri() { faketime '2024-03-05 10:00:00' "$RIAPRI" "$@"; }
  refused() { faketime '2025-01-01 00:00:01' "$RIAPRI" "$@"; }
else
  # The years follow today's date instead.
  mode=closing-year
  closing=$(($(date +%Y) - 1))
  copy=Copia_dati_$(date +%d%m%Y)
  riapri() { "$RIAPRI" "$@" --closing-year "$closing"; }
  refused() { "$RIAPRI" "$@" --closing-year $((closing - 5)); }
fi
new=$((closing + 1))
echo "dates by $mode: closing year $closing, new year $new"

# --- the whole run
c="$work/c"
"$RIAPRI_INSTALLATION" "$c" --companies 1,3 --closing-year "$closing" >/dev/null
base="$c/Program files/Zerbix Soluzioni Velmora"
status=0
riapri run --drive "C=$c" --yes >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "run: exit $status, expected 0: $(cat "$work/err")"
for line in \
  "[Zerbix] Prima di continuare è preferibile scollegare tutti gli utenti" \
  "backup di sicurezza degli archivi in corso..." \
  "sto resettando i progressivi..." \
  "[Zerbix] Riapertura nuovo esercizio per L'azienda: Ditta dell'Òrto & Figli S.r.l. n° 1 eseguita" \
  "[Zerbix] Riapertura nuovo esercizio per L'azienda: Ditta dell'Òrto & Figli S.r.l. n° 3 eseguita" \
  "riapertura archivi conclusa con successo!" \
  "[Zerbix 2005] APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE"; do
  grep -qxF -- "$line" <(tr -d '\r' <"$work/out") || fail "run: line missing: $line"
done
if [ -n "$password" ] && grep -qF -- "$password" "$work/out" "$work/err"; then
  fail "run: the Jet password was printed"
fi
for n in 1 3; do
  old="$base/dati/esercizi/Azienda_$n/$closing/dati.mdb"
  arch="$base/dati/esercizi/Azienda_$n/$new/dati.mdb"
  [ -f "$arch" ] || { fail "company $n: no new-year archive"; continue; }
  [ "$(count "$arch" 'select count(*) from MOV_MAG')" = 0 ] || fail "company $n: MOV_MAG not empty"
  [ "$(count "$arch" 'select count(*) from MOV_IVA')" = 0 ] || fail "company $n: MOV_IVA not empty"
  [ "$(count "$arch" 'select Progr_Mov_Mag + Progr_Fatture + Progr_20 from CONTATORI')" = 0 ] ||
    fail "company $n: counters not reset"
  [ "$(count "$old" 'select count(*) from MOV_MAG')" -gt 0 ] || fail "company $n: closing year changed"
  [ "$(count "$arch" 'select count(*) from MOV_CONT')" = "$(count "$old" 'select count(*) from MOV_CONT')" ] ||
    fail "company $n: MOV_CONT changed"
done
[ -f "$base/$copy/esercizi/Azienda_1/$closing/dati.mdb" ] || fail "no safety copy $copy"
log="$base/dati/Tmp/log_Riapertura_$new.txt"
grep -q '^"riapertura archivi conclusa con successo!"'$'\r''$' "$log" || fail "log file: final line missing"

# --- the date gate, and No without a terminal: nothing changes
d="$work/d"
"$RIAPRI_INSTALLATION" "$d" --companies 2 --closing-year "$closing" >/dev/null
dbase="$d/Program files/Zerbix Soluzioni Velmora"
snapshot() { (cd "$d" && find . -printf '%p %s\n' | sort); }
before=$(snapshot)

status=0
refused run --drive "C=$d" --yes >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "date gate: exit $status, expected 2"
grep -q "outside the new year" "$work/err" || fail "date gate: no message: $(cat "$work/err")"
grep -q "; to open $(date +%Y) use --closing-year $(($(date +%Y) - 1))\$" "$work/err" ||
  [ "$mode" = faketime ] || fail "date gate: does not name --closing-year: $(cat "$work/err")"

status=0
riapri run --drive "C=$d" </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "no terminal: exit $status, expected 2"
grep -q '^\[Zerbix\] Prima di continuare' "$work/out" || fail "no terminal: question not shown"
[ "$(cat "$work/err")" = "riapri: the question was answered No because standard input is not a terminal; --yes answers Yes" ] ||
  fail "no terminal: $(cat "$work/err")"
[ "$(snapshot)" = "$before" ] || fail "refused runs changed the installation"
[ ! -e "$dbase/dati/Tmp" ] || fail "refused runs made the work folder"

# --- a --drive folder without an installation: told before the question
mkdir -p "$work/empty"
for args in "run --yes" "run" "open-items --company 1"; do
  status=0
  # shellcheck disable=SC2086
  riapri $args --drive "C=$work/empty" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "empty drive, $args: exit $status, expected 2"
  [ "$(cat "$work/err")" = "riapri ${args%% *}: no installation of the product under $work/empty: looked for $work/empty/Program files/Zerbix Soluzioni Velmora/dati" ] ||
    fail "empty drive, $args: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "empty drive, $args: printed $(cat "$work/out")"
done
[ -z "$(ls -A "$work/empty")" ] || fail "empty drive: something was written"

# --- no company for the closing year (archives of the year before only):
# stopped before the safety copy, exit 2
e="$work/e"
"$RIAPRI_INSTALLATION" "$e" --companies 1 --closing-year $((closing - 1)) >/dev/null
ebase="$e/Program files/Zerbix Soluzioni Velmora"
status=0
riapri run --drive "C=$e" --yes >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "no company: exit $status, expected 2"
for line in "riapertura archivi annullata: nessuna azienda trovata" \
  "[Zerbix] Nessuna azienda da riaprire per l'esercizio $closing: nessun archivio è stato modificato."; do
  grep -qxF -- "$line" <(tr -d '\r' <"$work/out") || fail "no company: line missing: $line"
done
grep -q "ESEGUITA CORRETTAMENTE" "$work/out" && fail "no company: reported as a success"
compgen -G "$ebase/Copia_dati_*" >/dev/null && fail "no company: a safety copy was made"
[ ! -e "$ebase/dati/esercizi/Azienda_1/$new" ] || fail "no company: a new-year folder was made"

# --- wrong usage
for args in "run --bogus" "run --closing-year x" "run --drive" "stock-recompute --company 11" \
  "open-items" "frobnicate"; do
  status=0
  # shellcheck disable=SC2086
  "$RIAPRI" $args >/dev/null 2>&1 || status=$?
  [ "$status" -eq 64 ] || fail "usage '$args': exit $status, expected 64"
done

# --- the window without a display
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$RIAPRI" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "no display: exit $status, expected 2"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "riapri run" "$work/err" ||
  fail "no display: expected one line pointing to riapri run: $(cat "$work/err")"

finish run_cli_test "all checks passed"
