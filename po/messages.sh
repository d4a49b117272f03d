#!/usr/bin/env bash
# The catalogue of riapri's texts.
#   po/messages.sh update          extracts the texts of src/ and tools/ and
#                                  merges them into po/*.po (then translate)
#   po/messages.sh check WORKDIR   the same merge into WORKDIR; fails when a
#                                  text has no translation or a fuzzy one
set -euo pipefail
po_dir="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$po_dir")"

extract() {  # extract OUT.pot
  (cd "$root" && find src tools -name '*.cpp' -o -name '*.h' | LC_ALL=C sort) >"$1.files"
  (cd "$root" && xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr \
    --keyword=trn:1,2 --keyword=tr_noop --add-comments=TRANSLATORS: --no-location --sort-output \
    --package-name=riapri --msgid-bugs-address=riapri@example.invalid \
    --files-from="$1.files" --output="$1")
  rm -f "$1.files"
}

case "${1:-}" in
  update)
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    extract "$tmp/riapri.pot"
    for po in "$po_dir"/*.po; do
      msgmerge --quiet --update --backup=none --no-fuzzy-matching --no-wrap "$po" "$tmp/riapri.pot"
      msgfmt --check --statistics -o /dev/null "$po"
    done
    ;;
  check)
    work="${2:?usage: messages.sh check WORKDIR}"
    mkdir -p "$work"
    extract "$work/riapri.pot"
    status=0
    for po in "$po_dir"/*.po; do
      merged="$work/$(basename "$po")"
      msgmerge --quiet --no-fuzzy-matching --no-wrap -o "$merged" "$po" "$work/riapri.pot"
      stats="$(msgfmt --check --statistics -o /dev/null "$merged" 2>&1)" || status=1
      echo "$(basename "$po"): $stats"
      if grep -Eq 'untranslated|fuzzy' <<<"$stats"; then
        echo "$(basename "$po") is incomplete; run po/messages.sh update and translate:" >&2
        msgattrib --untranslated "$merged" | grep '^msgid ' | sed 's/^/  untranslated: /' >&2 || true
        msgattrib --only-fuzzy "$merged" | grep '^msgid ' | sed 's/^/  fuzzy: /' >&2 || true
        status=1
      fi
    done
    exit "$status"
    ;;
  *)
    echo "usage: po/messages.sh update | check WORKDIR" >&2
    exit 64
    ;;
esac
