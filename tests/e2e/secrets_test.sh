#!/usr/bin/env bash
# The Jet password never leaves the settings: a distinctive one, given to the
# program through RIAPRI_JET_PASSWORD and to the generator through --config,
# must appear in no standard output or error, message, event line, log file
# or file of the installation, after a whole rollover and each operation,
# both when they succeed and when they fail.
set -euo pipefail
source "$(dirname "$0")/common.sh"

password='Segreto;Jet=7fQ"x'\''9'
user=Collaudo
printf 'jet_user = %s\njet_password = %s\n' "$user" "$password" >"$work/gen.conf"
# Upper and lower case too: event lines are written in lower case.
lower=${password,,}
upper=${password^^}

c="$work/c"
"$RIAPRI_INSTALLATION" "$c" --companies 1,3 --closing-year "$closing" --config "$work/gen.conf" \
  >"$work/gen.out" 2>&1
base="$c/Program files/Zerbix Soluzioni Velmora"
archive() { echo "$base/dati/esercizi/Azienda_$1/$2/dati.mdb"; }

export RIAPRI_JET_USER=$user RIAPRI_JET_PASSWORD=$password
step=0
# Runs riapri with $1 the expected exit status and the rest its arguments;
# keeps what it printed.
riapri() {
  local expected=$1 status=0
  shift
  step=$((step + 1))
  "$RIAPRI" "$@" --drive "C=$c" --closing-year "$closing" >"$work/out.$step" \
    2>"$work/err.$step" </dev/null || status=$?
  [ "$status" -eq "$expected" ] ||
    fail "riapri $*: exit $status, expected $expected: $(head -c 400 "$work/err.$step")"
}

# Successes: the whole rollover, then each operation.
riapri 0 run --yes
riapri 0 opening-stock --company 1
riapri 0 open-items --company 1
riapri 0 stock-recompute --company 3

# Failures: a missing table in each, an archive that cannot be opened, a
# password the workgroup refuses, a settings file with a wrong line.
sqlite3 "$(archive 3 "$new")" 'drop table ANAG_ART; drop table MOV_CONT'
riapri 2 opening-stock --company 3
riapri 2 open-items --company 3
riapri 2 stock-recompute --company 3
sqlite3 "$(archive 1 "$closing")" 'alter table CONTATORI drop column Progr_20'
rm -rf "$base/dati/esercizi/Azienda_1/$new" "$base/dati/esercizi/Azienda_3/$new"
riapri 1 run --yes
# Company 3 passed over before any copy, company 1's initialisation fails.
sqlite3 "$(archive 3 "$closing")" 'drop table AZIENDE'
riapri 1 run --yes
printf 'not an archive' >"$(archive 1 "$new")"
riapri 2 open-items --company 1
RIAPRI_JET_PASSWORD="$password-x" riapri 2 run --yes
RIAPRI_JET_PASSWORD="$password-x" riapri 2 opening-stock --company 3
printf 'jet_password = %s\nsecret %s\n' "$password" "$password" >"$work/bad.conf"
riapri 2 run --yes --config "$work/bad.conf"
printf 'jet_pasword = %s\n' "$password" >"$work/bad2.conf"
riapri 2 open-items --company 1 --config "$work/bad2.conf"

# Every message was seen: the failures said something.
grep -q 'ERRORE GENERALE' "$work"/out.* || fail "no general error shown"
grep -q 'in procedure CREAZIONE_MOVIMENTI_MAGAZZINO' "$work"/out.* || fail "no opening-stock error"
grep -q 'in procedure CREAZIONI_MOVIMENTI_CONTABILI' "$work"/out.* || fail "no open-items error"
grep -q 'in procedure INIZIALIZZAZIONE_FILE' "$work"/out.* || fail "no initialisation error"
grep -q 'settings' "$work/err.$((step - 1))" || fail "no settings error: $(cat "$work/err.$((step - 1))")"

# Nowhere: outputs, the log files, any file of the installation; neither the
# whole password nor its distinctive pieces on either side of its '='.
for text in "$password" "$lower" "$upper" Segreto segreto SEGRETO '7fQ"x'; do
  found=$(grep -rlaF -- "$text" "$work"/out.* "$work"/err.* "$work/gen.out" "$c" || true)
  [ -z "$found" ] || fail "the password appears in: $found"
done
logs=$(find "$c" -name 'log_Riapertura_*.txt' | wc -l)
[ "$logs" -ge 1 ] || fail "no log file written"

finish secrets_test "$step runs, the password appears nowhere"
