#!/usr/bin/env bash
# Settings files as editors and mistakes leave them: LF, CRLF or CR line
# ends all read alike (the password line included); something that is not
# a regular file, or far too large to be one, is refused at once instead of
# being read for ever; a FIFO in place of the lock file holds up neither the
# dry run nor the run.
set -euo pipefail
source "$(dirname "$0")/common.sh"

tpl="$work/tpl"
"$RIAPRI_INSTALLATION" "$tpl" --companies 1 --closing-year "$closing" >/dev/null
# A program that reads without end must not take the machine with it: its
# memory is bounded (not under AddressSanitizer, which reserves much). grep
# reads all of ldd's output: with -q it may stop first, and ldd's SIGPIPE
# would fail the pipe and bound an ASan build.
limit=()
ldd "$RIAPRI" 2>/dev/null | grep libasan >/dev/null || limit=(prlimit --as=4000000000)
on() {  # on DRIVE CONFIG ARGS...: status in $status, output in $out
  local drive=$1 config=$2
  shift 2
  set +e
  out=$(timeout 120 "${limit[@]}" "$RIAPRI" "$@" --config "$config" --closing-year "$closing" \
    --drive "C=$drive" </dev/null 2>&1)
  status=$?
  set -e
}

for ends in lf crlf cr; do
  f="$work/riapri-$ends.conf"
  case $ends in
    lf) cp "$conf" "$f" ;;
    crlf) sed 's/$/\r/' "$conf" >"$f" ;;
    cr) tr '\n' '\r' <"$conf" >"$f" ;;
  esac
  chmod 600 "$f"
  d="$work/$ends"
  cp -a "$tpl" "$d"
  # The run opens the archives with the account the file names: a line
  # not seen fails it. The file is the only one read.
  RIAPRI_DEFAULT_CONFIG=$f on "$d" "$f" run --yes
  [ "$status" -eq 0 ] || fail "$ends line ends: exit $status: $out"
done

mkfifo "$work/fifo.conf"
head -c 70000 /dev/zero | tr '\0' '#' >"$work/big.conf"
for case in "/dev/zero|is not a regular file" "$work/fifo.conf|is not a regular file" \
  "$work/big.conf|is larger than 64 KiB" "$work/none.conf|cannot read"; do
  IFS='|' read -r file expected <<<"$case"
  on "$tpl" "$file" run --dry-run
  [ "$status" -eq 2 ] && grep -qF "$expected" <<<"$out" || fail "--config $file: exit $status: $out"
done

d="$work/fifo-lock"
cp -a "$tpl" "$d"
mkfifo "$d/$rel/riapri.lock"
on "$d" "$conf" run --dry-run
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || fail "dry run with a FIFO lock file: exit $status: $out"
on "$d" "$conf" run --yes
[ "$status" -eq 2 ] && grep -q "the lock file .*riapri.lock is not a file" <<<"$out" ||
  fail "run with a FIFO lock file: exit $status: $out"

finish settings_files_test "all checks passed"
