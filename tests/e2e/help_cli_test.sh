#!/usr/bin/env bash
# Help, version, usage errors, manual page and bash completion of the real
# program; riapri loads no Qt for its subcommands; a display that cannot be
# opened is told like no display; the window is riapri-window.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bin=$(dirname "$RIAPRI")

# --- version: one line, exit 0
status=0
version=$("$RIAPRI" --version) || status=$?
[ "$status" -eq 0 ] || fail "--version: exit $status"
[[ $version =~ ^riapri\ [0-9]+\.[0-9]+(\.[0-9]+)*$ ]] || fail "--version: '$version'"

# --- help of each subcommand, three ways, each with its own parts
subs=$("$RIAPRI" --help | sed -n '/^Without a subcommand/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ "$(echo $subs)" = "run verify restore stock-recompute opening-stock open-items help" ] ||
  fail "subcommands listed by --help: $(echo $subs)"
for sub in $subs; do
  a=$("$RIAPRI" help "$sub")
  b=$("$RIAPRI" "$sub" --help)
  [ "$a" = "$b" ] || fail "$sub: 'help $sub' and '$sub --help' differ"
  [ "$(head -n 1 <<<"$a")" != "$(head -n 1 <<<"$("$RIAPRI" --help)")" ] || fail "$sub: general help"
  grep -q "^usage: riapri $sub" <<<"$a" || fail "$sub: no usage line"
  for part in "When to use it:" "Exit status:" "Example:"; do
    grep -qx "$part" <<<"$a" || fail "$sub: no '$part'"
  done
  example=$(sed -n '/^Example:/{n;p}' <<<"$a" | sed 's/^ *//')
  [[ $example == "riapri $sub"* ]] || fail "$sub: example '$example'"
done
# Options only of their own subcommand.
grep -q -- '--year' <<<"$("$RIAPRI" help stock-recompute)" || fail "stock-recompute: no --year"
grep -q -- '--year' <<<"$("$RIAPRI" help opening-stock)" && fail "opening-stock shows --year"
grep -q -- '--again' <<<"$("$RIAPRI" help open-items)" || fail "open-items: no --again"
grep -q -- '--yes' <<<"$("$RIAPRI" help open-items)" && fail "open-items shows --yes"
grep -q -- '--dry-run' <<<"$("$RIAPRI" help run)" || fail "run: no --dry-run"

# --- usage errors: one line, a suggestion for a near miss, exit 64
while IFS='|' read -r args said; do
  status=0
  # shellcheck disable=SC2086
  "$RIAPRI" $args >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 64 ] || fail "'$args': exit $status, expected 64"
  [ "$(cat "$work/err")" = "$said; try 'riapri --help'" ] || fail "'$args': $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "'$args' printed on standard output"
done <<'CASES'
run --yse|riapri run: unknown option '--yse' (did you mean '--yes'?)
opening-stok --company 1|riapri: unknown subcommand 'opening-stok' (did you mean 'opening-stock'?)
open-items --company 1 --agian|riapri open-items: unknown option '--agian' (did you mean '--again'?)
verify --from x|riapri verify: --from does not apply to this subcommand
CASES

# --- manual page and completion, made by the build from the same table
man=$bin/riapri.1
[ -s "$man" ] || fail "no manual page $man"
grep -q '^\.TH RIAPRI 1' "$man" || fail "manual page: no .TH"
for sub in $subs; do grep -qF ".SS \"riapri ${sub//-/\\-}" "$man" || fail "manual page: no $sub"; done
completion=$bin/riapri.bash-completion
complete_words() {  # complete_words WORD...: what the completion offers for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _riapri; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$@"
}
[ "$(complete_words riapri open)" = "opening-stock open-items" ] ||
  fail "completion of 'open': $(complete_words riapri open)"
[ "$(complete_words riapri open-items --a)" = "--again --arvex" ] ||
  fail "completion of 'open-items --a': $(complete_words riapri open-items --a)"
[ "$(complete_words riapri run --source S)" = "SERVER" ] || fail "completion of --source"
# after "help", the subcommands (not the options of help)
[ "$(complete_words riapri help '')" = "$(echo $subs)" ] ||
  fail "completion of 'help ': $(complete_words riapri help '')"
[ "$(complete_words riapri help op)" = "opening-stock open-items" ] ||
  fail "completion of 'help op': $(complete_words riapri help op)"
[ -z "$(complete_words riapri help run '')" ] || fail "completion after 'help run'"
# --drive C=DIR: folders, whether readline breaks the word at '=' or not
mkdir -p "$work/drv/alpha" "$work/drv/alpine" && touch "$work/drv/alfile"
[ "$(complete_words riapri run --drive C = "$work/drv/al")" = "$work/drv/alpha $work/drv/alpine" ] ||
  fail "completion of '--drive C=DIR' (word broken at =): $(complete_words riapri run --drive C = "$work/drv/al")"
[ "$(complete_words riapri run --drive "C=$work/drv/alph")" = "C=$work/drv/alpha" ] ||
  fail "completion of '--drive C=DIR': $(complete_words riapri run --drive "C=$work/drv/alph")"
[ -n "$(cd "$work/drv" && complete_words riapri run --drive C =)" ] ||
  fail "completion of '--drive C=' offers no folder"
# --company: the company folders of the installation on the drive named, in
# either form of --drive; nothing but numbers 1..10, silent without a drive
for n in 1 3 10 12 x; do mkdir -p "$work/co/$rel/DATI/esercizi/Azienda_$n"; done
touch "$work/co/$rel/DATI/esercizi/Azienda_7"
expect_eq "completion of --company" "$(complete_words riapri open-items --drive "C=$work/co" --company '')" "1 3 10"
expect_eq "completion of --company 1" "$(complete_words riapri verify --drive C = "$work/co" --company 1)" "1 10"
expect_eq "completion of --company without an installation" \
  "$(HOME=$work/none WINEPREFIX='' complete_words riapri verify --company '' 2>&1)" ""

# --- the Italian manual page, made from the Italian texts
man_it=$bin/it/riapri.1
grep -q '^\.SH DESCRIZIONE' "$man_it" || fail "Italian manual page: no DESCRIZIONE"
grep -q 'riapri apre il nuovo esercizio' "$man_it" || fail "Italian manual page: not Italian"
for page in "$man" "$man_it"; do
  for status in 130 143; do
    grep -qx "\.B $status" "$page" || fail "$page: exit status $status missing"
  done
done

# --- no Qt on the subcommands' path
if ldd "$RIAPRI" | grep -i 'libqt' >/dev/null; then fail "riapri links Qt: $(ldd "$RIAPRI" | grep -i qt)"; fi
mkdir -p "$work/empty"
status=0
LD_DEBUG=libs "$RIAPRI" stock-recompute --company 1 --drive "C=$work/empty" \
  >"$work/out" 2>"$work/ld" || status=$?
[ "$status" -eq 2 ] || fail "stock-recompute on an empty folder: exit $status"
grep -q 'calling init' "$work/ld" || fail "LD_DEBUG showed nothing"
if grep -i 'calling init.*libqt' "$work/ld"; then fail "a subcommand loaded Qt"; fi

# --- a display that cannot be opened: the same one line as no display
for display in ":97" "/nonexistent/socket:0"; do
  status=0
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$RIAPRI" >"$work/out" \
    2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "DISPLAY=$display: exit $status, expected 2"
  [ "$(cat "$work/err")" = 'riapri: no display to open the window on; use `riapri run` for the rollover without a window' ] ||
    fail "DISPLAY=$display: $(cat "$work/err")"
done

# --- with a display the window is riapri-window, started in riapri's place
if [ -x "$bin/riapri-window" ]; then
  QT_QPA_PLATFORM=offscreen "$RIAPRI" --drive "C=$work/empty" >/dev/null 2>&1 &
  pid=$!
  exe=
  for _ in $(seq 100); do
    exe=$(readlink "/proc/$pid/exe" || true)
    [[ $exe == */riapri-window ]] && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ $exe == */riapri-window ]] || fail "the window is not riapri-window: $exe"
fi

finish help_cli_test "all checks passed"
