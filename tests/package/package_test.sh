#!/usr/bin/env bash
# The Debian package of a build tree: packs the tree with cpack, unpacks the package into a
# scratch root as dpkg would lay it out (dpkg-deb -x), and runs the program from there, so the
# package is judged by what it holds rather than by the build tree it came from.
#   package_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) when the packaging tools are missing; scripts/setup installs them.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps file ninja; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$scratch"/out/nolt_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -R "$scratch/out"; echo "FAIL: no single .deb"; exit 1; }
deb=${debs[0]}
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

# The unpacked program, on a machine of its own: nothing from the build tree, no settings.
nolt() {
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" \
    "$root/usr/bin/nolt" "$@"
}

version=$(nolt version) || fail "nolt version exited $?"
field_version=$(dpkg-deb -f "$deb" Version)
[[ $version == "v$field_version "* ]] ||
  fail "nolt version says '$version', the package's Version is '$field_version'"

nolt schema >"$scratch/schema.txt" || fail "nolt schema exited $?"
# The worked example comes first and must be a JSON object an input file can start from.
python3 - "$scratch/schema.txt" <<'PY' || fail "nolt schema did not print a JSON example"
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
value, _ = json.JSONDecoder().raw_decode(text)
assert isinstance(value, dict) and value.get("items"), value
PY

# Everything is where its users look, and nothing else is installed.
expected="./usr/bin/nolt
./usr/share/bash-completion/completions/nolt
./usr/share/doc/nolt/DROID-APACHE.txt
./usr/share/doc/nolt/INTER-OFL.txt
./usr/share/doc/nolt/LICENSE
./usr/share/doc/nolt/NANUM-OFL.txt
./usr/share/doc/nolt/NOTO-OFL.txt
./usr/share/doc/nolt/SRGB-ZLIB.txt
./usr/share/doc/nolt/copyright
./usr/share/fish/vendor_completions.d/nolt.fish
./usr/share/man/man1/nolt.1
./usr/share/zsh/vendor-completions/_nolt"
actual=$(cd "$root" && find . -type f | LC_ALL=C sort)
[ "$actual" == "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ] ||
  fail "the package holds"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"

# The completion scripts are the packed program's own.
for shell in bash zsh fish; do
  case $shell in
    bash) f=usr/share/bash-completion/completions/nolt ;;
    zsh) f=usr/share/zsh/vendor-completions/_nolt ;;
    fish) f=usr/share/fish/vendor_completions.d/nolt.fish ;;
  esac
  cmp -s <(nolt completion "$shell") "$root/$f" || fail "$f is not what 'nolt completion $shell' prints"
done

# The manual page reads without a formatter warning.
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/nolt.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
fi

# The control fields: dependencies from the linked libraries, and who to ask.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libcurl4 libstdc++6 libharfbuzz0b libfribidi0; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] ||
    fail "Depends lacks $lib: $depends"
done
for name in Maintainer Description Section Architecture; do
  [ -n "$(dpkg-deb -f "$deb" "$name")" ] || fail "the package has no $name field"
done
# No LGPL library is linked: the QR codes come from the MIT-licensed generator.
[[ $depends != *libqrencode* ]] || fail "Depends names libqrencode: $depends"

# The copyright file is machine-readable, puts the program under the MIT (Expat) licence, and
# carries the notice of what is compiled into it: the embedded Inter and fallback faces and the
# header-only JSON library.
# Debian's own interpreter, which python3-debian extends.
/usr/bin/python3 - "$root/usr/share/doc/nolt/copyright" <<'PY' || fail "usr/share/doc/nolt/copyright"
import sys
from debian.copyright import Copyright
with open(sys.argv[1], encoding="utf-8") as f:
    c = Copyright(f, strict=True)
own = c.find_files_paragraph("src/cli/main.cpp")
assert own is not None and own.license.synopsis == "Expat", own
assert "the nolt authors" in own.copyright, own.copyright
assert "Permission is hereby granted" in own.license.text
comments = " ".join(p.comment or "" for p in c.all_files_paragraphs())
for name in ("Inter", "NotoSans", "DroidSansFallback", "NanumSquare", "nlohmann-json3-dev"):
    assert name in comments, (name, comments)
assert "qrencode" not in open(sys.argv[1], encoding="utf-8").read()
PY

# A library in the link that no package owns and that brings no notice stops the packing.
cp "$build/nolt.map" "$scratch/stray.map"
touch "$scratch/libstray.a"
printf '%s(stray.o)\n' "$scratch/libstray.a" >>"$scratch/stray.map"
if python3 "$source/packaging/notices.py" --build "$build" --source "$source" \
  --map "$scratch/stray.map" --format debian --out "$scratch/stray.copyright" \
  2>"$scratch/stray.err"; then
  fail "notices.py accepted a linked library without a notice"
elif ! grep -q "libstray.a" "$scratch/stray.err"; then
  fail "notices.py did not name the library without a notice: $(head -c 300 "$scratch/stray.err")"
fi

description=$(dpkg-deb -f "$deb" Description)
[ "$(printf '%s\n' "$description" | wc -l)" -gt 1 ] || fail "the Description has no long part"

[ $failed -eq 0 ] && echo "ok: $(basename "$deb"), $(stat -c %s "$deb") bytes"
exit $failed
