#!/usr/bin/env bash
# scripts/check-layers against planted violations: each one, alone in a copy
# of src/, must fail the check and be named in its output; the copy as it is
# must pass.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/tools"
  cp -a "$here/src" "$scratch/tree/src"
  cp -a "$here/tools/CMakeLists.txt" "$scratch/tree/tools/"
}
check() { RIAPRI_LAYERS_ROOT="$scratch/tree" bash "$here/scripts/check-layers"; }

fresh
if ! out=$(check); then
  echo "FAIL: the tree as it is does not pass:"
  echo "$out"
  exit 1
fi

failures=0
# plant NAME FILE EXPECTED TEXT: appends TEXT to FILE (under src/, made if
# missing) and expects the check to fail with EXPECTED in its output.
plant() {
  local name=$1 file=$2 expected=$3 text=$4 out rc=0
  fresh
  mkdir -p "$(dirname "$scratch/tree/src/$file")"
  printf '%s\n' "$text" >>"$scratch/tree/src/$file"
  out=$(check) || rc=$?
  if [ "$rc" -ne 1 ] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL: $name: exit $rc, output:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

plant "a std::filesystem call without a disk header" layout/settings.cpp \
  "src/layout/settings.cpp" 'void f(const std::filesystem::path& p) { std::filesystem::remove(p); }'
plant "a call through a namespace alias" verify/verification.cpp "src/verify/verification.cpp" \
  $'namespace files = std::filesystem;\nbool g(const files::path& p) { return files::exists(p); }'
plant "a POSIX file call" warehouse/opening_stock.cpp "src/warehouse/opening_stock.cpp" \
  'int h(const char* p) { return ::unlink(p); }'
plant "an include climbing out with ../" archive/table_probe.cpp "includes ../run/plan.h" \
  '#include "../run/plan.h"'
plant "an include of a library above" run/plan.cpp "includes window/form.h, which run may not use" \
  '#include "window/form.h"'
plant "Qt with spaces after the hash" run/plan.cpp "src/run/plan.cpp" '#  include <QString>'
plant "a lowercase Qt header" cli/program.cpp "src/cli/program.cpp" '#include <qfile.h>'
plant "a file in a subfolder of a library" archive/extra/helper.cpp "src/archive/extra/helper.cpp" \
  '#include "session/session.h"'
plant "a folder the table does not name" extra/thing.h "src/extra" '#pragma once'
plant "a Qt file class in gui" gui/run_window.cpp "src/gui/run_window.cpp" \
  'static void save() { QFile f("x"); }'
plant "a process started in session" session/commands.cpp "starts a process" \
  'static int s() { return ::posix_spawn(nullptr, "x", nullptr, nullptr, nullptr, nullptr); }'
plant "std::system in cli" cli/program.cpp "starts a process" 'static int t() { return std::system("x"); }'
plant "a program linking a library its folder may not use" CMakeLists.txt \
  "riapri-window links riapri_cli" 'target_link_libraries(riapri-window PRIVATE riapri_cli)'

# A violation in a comment is none.
fresh
printf '%s\n' '// std::filesystem::remove(p) is what platform::fs does for us' >>"$scratch/tree/src/layout/settings.cpp"
if ! out=$(check); then
  echo "FAIL: a comment counted as a call:"
  echo "$out"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "every planted violation fails the check"
