#!/usr/bin/env bash
# Builds the Debian package of a build tree with cpack, unpacks it into a
# scratch folder and uses it from there: the CLI's --help, the manual pages,
# and a C program compiled against libft3share through its pkg-config file.
#   check_deb.sh BUILD_DIR C_SOURCE
set -euo pipefail
build=$1
csource=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/pkg" --config CPackConfig.cmake >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $scratch/pkg"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libsodium23 libpugixml1v5 libmosquitto1; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib"
done

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
for f in usr/bin/silotherm-cli usr/bin/ft3sim usr/share/man/man1/silotherm-cli.1.gz \
         usr/share/man/man1/silotherm.1.gz usr/share/man/man1/ft3sim.1.gz usr/include/ft3share.h; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done
if [ -e "$build/src/app/silotherm" ]; then
  for f in usr/bin/silotherm usr/share/applications/silotherm.desktop \
           usr/share/icons/hicolor/scalable/apps/silotherm.svg; do
    [ -e "$root/$f" ] || fail "$f is not in the package"
  done
  grep -q 'qt6-qpa-plugins' <<<"$depends" || fail "Depends lacks qt6-qpa-plugins"
fi
pcdir=$(dirname "$(find "$root" -name ft3share.pc -print -quit)")
[ -n "$pcdir" ] && [ -d "$pcdir" ] || fail "ft3share.pc is not in the package"
libdir=$(dirname "$pcdir")
[ -e "$libdir/libft3share.so" ] || fail "libft3share.so is not beside its pkg-config folder"

# The CLI from the scratch folder, the library it may need from there too.
out=$(LD_LIBRARY_PATH="$libdir" "$root/usr/bin/silotherm-cli" --help) || fail "silotherm-cli --help failed"
grep -q '^usage: silotherm-cli COMMAND' <<<"$out" || fail "unexpected --help output: $out"
grep -q '^  poll ' <<<"$out" || fail "--help does not list poll"
if command -v file >/dev/null; then
  ! find "$root/usr/bin" "$libdir" -maxdepth 1 -type f -exec file {} + | grep 'not stripped' \
    || fail "a program or library in the package is not stripped"
fi

for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 -K utf8 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# Someone else's program, compiled and run against the unpacked library.
cflags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs ft3share) || fail "pkg-config does not know ft3share"
cc -std=c11 -Wall -Werror "$csource" $cflags -o "$scratch/use_ft3share" || fail "the C program does not build: $cflags"
crc=$(LD_LIBRARY_PATH="$libdir" "$scratch/use_ft3share") || fail "the C program failed"
[ "$crc" = C2B7 ] || fail "the C program printed $crc, not C2B7"
echo "package $(basename "$deb") ok"
