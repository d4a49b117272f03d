# Sourced by the end-to-end scripts: the built programs, a scratch folder
# removed on exit, and a failure counter that `finish` turns into the status.
: "${RIAPRI:?path of the riapri program}" "${RIAPRI_INSTALLATION:?path of riapri-installation}"
# The programs take no settings from the source tree: the tests name the
# shipped file.
export RIAPRI_DEFAULT_CONFIG=${RIAPRI_DEFAULT_CONFIG:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/config/riapri.conf}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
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
