# Sourced by every end-to-end script: the built programs, the shipped settings
# file, a scratch folder removed on exit, a failure counter that `finish` turns
# into the status, the years of the run and the paths of a generated
# installation.
: "${RIAPRI:?path of the riapri program}" "${RIAPRI_INSTALLATION:?path of riapri-installation}"
# The programs take no settings from the source tree: the tests name the
# shipped file.
conf="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/config/riapri.conf"
export RIAPRI_DEFAULT_CONFIG=${RIAPRI_DEFAULT_CONFIG:-$conf}
# The texts checked here are the English ones, whatever the caller's locale;
# a test of the Italian texts sets LC_ALL itself.
export LC_ALL=C.UTF-8
unset LANGUAGE

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# The closing year whose new year is this one, so that today's date opens the
# run, and that new year.
closing=$(($(date +%Y) - 1))
new=$((closing + 1))
# The installation's folder under its drive, as riapri-installation writes it.
rel="Program files/Zerbix Soluzioni Velmora"
# archive DRIVE COMPANY YEAR: the path of that company's archive of that year.
archive() { echo "$1/$rel/dati/esercizi/Azienda_$2/$3/dati.mdb"; }
q() { sqlite3 "$1" "$2"; }
expect_eq() {  # expect_eq WHAT ACTUAL EXPECTED
  [[ "$2" == "$3" ]] || fail "$1: got '$2', expected '$3'"
}
# The sanitizer runtime is not first in the link order under libfaketime.
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# finish NAME SUMMARY: exits 1 when a check failed, else prints SUMMARY.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failure(s)" >&2
    exit 1
  fi
  echo "$1: $2"
}
