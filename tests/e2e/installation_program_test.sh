#!/usr/bin/env bash
# riapri-installation from the command line: the printed places, the files it
# writes, the --config credentials, wrong usage and an existing installation.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$RIAPRI_INSTALLATION" --help | grep -q -- '--warehouse-movements' || fail "--help lists the options"

out=$("$RIAPRI_INSTALLATION" "$work/c" --companies 1,3,7 --warehouse-movements 50)
grep -qx 'percorso base: c:\\Program files\\Zerbix Soluzioni Velmora\\' <<<"$out" ||
  fail "percorso base printed: $out"
grep -qx "host folder:   $work/c/Program files/Zerbix Soluzioni Velmora" <<<"$out" ||
  fail "host folder printed: $out"
base="$work/c/Program files/Zerbix Soluzioni Velmora"
for n in 1 3 7; do
  db="$base/dati/esercizi/Azienda_$n/$closing/dati.mdb"
  [[ $(sqlite3 "$db" 'select count(*) from MOV_MAG') == 50 ]] || fail "company $n movements"
done
[[ $(sqlite3 "$work/c/Programmi/Arvex/Dati/system/arvexbase.mdb" 'select Percorso from system') == \
  'c:\Program files\Zerbix Soluzioni Velmora\' ]] || fail "system row"
[[ -f "$base/dati/system/System.mdw" && -f "$work/c/Programmi/Arvex/Dati/system/system.mdw" ]] ||
  fail "workgroup files"

# An existing installation is never written over.
if "$RIAPRI_INSTALLATION" "$work/c" --companies 1 >/dev/null 2>"$work/err"; then
  fail "wrote over an installation"
fi
grep -q 'already exists' "$work/err" || fail "existing installation message: $(cat "$work/err")"

# Credentials of --config go into the workgroup files; the password is never printed.
printf 'jet_user = Collaudo\njet_password = Segreto-e2e-1\n' >"$work/test.conf"
out=$("$RIAPRI_INSTALLATION" "$work/x" --root x86 --companies 10 --config "$work/test.conf" 2>&1)
grep -q 'Segreto-e2e-1' <<<"$out" && fail "password printed"
[[ -d "$work/x/Program Files (x86)/Zerbix Soluzioni Velmora/dati/esercizi/Azienda_10/$closing" ]] ||
  fail "x86 layout: $out"
[[ $(sqlite3 "$work/x/Program Files (x86)/Zerbix Soluzioni Velmora/dati/system/System.mdw" \
  'select name from accounts') == Collaudo ]] || fail "user of --config"

# Wrong usage: status 64 and the usage text.
for args in "" "$work/u --companies 0" "$work/u --root nowhere" "$work/u --articles x" \
  "$work/u --root server" "$work/u --bogus 1"; do
  status=0
  # shellcheck disable=SC2086
  "$RIAPRI_INSTALLATION" $args >/dev/null 2>"$work/err" || status=$?
  [[ $status == 64 ]] || fail "'$args' gave status $status"
  grep -q '^usage: riapri-installation' "$work/err" || fail "'$args' shows no usage"
done
[[ ! -e "$work/u" ]] || fail "wrong usage wrote files"

# A server root off drive C: is refused without writing.
status=0
"$RIAPRI_INSTALLATION" "$work/s" --root server --server-root 'D:\Prodotto\' >/dev/null 2>&1 ||
  status=$?
[[ $status == 1 ]] || fail "server root on D: gave status $status"

((failures == 0)) && echo "all passed"
exit $((failures > 0))
