#!/usr/bin/env bash
# The version follows CMakeLists.txt alone: a copy of the source is built, its project() version
# raised, and the same build folder built again; the program then prints the new version and
# the package carries it. (A version kept in CMake's cache stayed at the old number here.)
#   version_test.sh SOURCE_DIR BUILD_TYPE WERROR
# (the calling build's type and warning setting, so the compiler cache serves the copy)
set -euo pipefail
source=$(cd "$1" && pwd)
type=$2
werror=${3:-OFF}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The files git knows (committed or not), without any build folder.
copy="$scratch/src"
mkdir "$copy"
(cd "$source" && git ls-files -z -c -o --exclude-standard | grep -z -v '^build' |
  xargs -0 cp --parents -t "$copy")
old=$(sed -n 's/^project(nolt VERSION \([0-9.]*\) .*/\1/p' "$copy/CMakeLists.txt")
[ -n "$old" ] || fail "no project(nolt VERSION ...) in CMakeLists.txt"
new=${old%.*}.$((${old##*.} + 1))

build() {
  cmake --build "$copy/build" --target nolt >"$scratch/build.log" 2>&1 ||
    { tail -30 "$scratch/build.log"; fail "the build of the copy failed"; }
}
cmake -S "$copy" -B "$copy/build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DNOLT_WERROR="$werror" -DNOLT_BENCH=OFF \
  >"$scratch/configure.log" 2>&1 || { tail -30 "$scratch/configure.log"; fail "configure"; }
build
[ "$("$copy/build/nolt" version)" = "v$old (pdfengine)" ] || fail "before: $("$copy/build/nolt" version)"

sed -i "s/^project(nolt VERSION $old /project(nolt VERSION $new /" "$copy/CMakeLists.txt"
build
got=$("$copy/build/nolt" version)
[ "$got" = "v$new (pdfengine)" ] || fail "after raising the version to $new: nolt version says $got"
grep -q -x "$new" "$copy/build/nolt-version.txt" || fail "nolt-version.txt: $(cat "$copy/build/nolt-version.txt")"
grep -q "CPACK_PACKAGE_VERSION \"$new\"" "$copy/build/CPackConfig.cmake" ||
  fail "the Debian package would be labelled $(grep CPACK_PACKAGE_VERSION "$copy/build/CPackConfig.cmake")"
echo "ok: $old -> $new in the same build folder"
