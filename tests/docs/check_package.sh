#!/bin/sh
# Builds the Debian package from a build directory, unpacks it into a scratch root and checks that it holds
# exactly the files `cmake --install` installs, with the same contents, and that its program checks the
# packaged example as the build tree's program does, and that its changelog names its version.
# Usage: check_package.sh BUILD_DIR CMAKE CPACK BUILT_KANVET
# Exit status: 0 sound, 1 a fault, 77 dpkg-deb or dpkg missing (test skipped).
build=$1 cmake=$2 cpack=$3 built=$4
for tool in dpkg-deb dpkg; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed; install dpkg to check the Debian package"
        exit 77
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvet-deb-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
set -- "$work"/pkg/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $work/pkg, found: $*"
deb=$1
echo "package: ${deb##*/}"
dpkg-deb -f "$deb" Package Version Architecture Depends
[ "$(dpkg-deb -f "$deb" Package)" = kanvet ] || fail "package name"
dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb -c"
cat "$work/contents"

dpkg -x "$deb" "$work/root" || fail "dpkg -x"
DESTDIR= "$cmake" --install "$build" --prefix "$work/prefix/usr" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; fail "cmake --install"; }
(cd "$work/root" && find . -type f | LC_ALL=C sort) >"$work/deb.files"
(cd "$work/prefix" && find . -type f | LC_ALL=C sort) >"$work/install.files"
diff "$work/install.files" "$work/deb.files" || fail "the package and cmake --install hold different files"
# The packaged program is stripped; every other file is the installed one byte for byte.
while read -r f; do
    [ "$f" = ./usr/bin/kanvet ] && continue
    cmp -s "$work/root/$f" "$work/prefix/$f" || fail "$f differs from the installed file"
done <"$work/deb.files"
[ -x "$work/root/usr/bin/kanvet" ] || fail "usr/bin/kanvet is not executable"
# The newest changelog entry is the package's version (a native package: no Debian revision).
version=$(dpkg-deb -f "$deb" Version)
changelog=$work/root/usr/share/doc/kanvet/changelog.gz
if [ -f "$changelog" ]; then
    head=$(gzip -dc "$changelog" | head -n 1)
    case $head in
        "kanvet ($version) "*) ;;
        *) fail "the changelog's newest entry is not version $version: $head" ;;
    esac
fi

# The packaged program on the packaged example, next to the build tree's program on the same files.
doc=$work/root/usr/share/doc/kanvet/example
for who in deb built; do
    mkdir "$work/run-$who"
    cp "$doc/example.dic" "$doc/kanvet.cfg" "$work/run-$who/"
done
(cd "$work/run-deb" && "$work/root/usr/bin/kanvet" -A -M -Q -o report.txt example.dic) || fail "packaged kanvet exit status $?"
(cd "$work/run-built" && "$built" -A -M -Q -o report.txt example.dic) || fail "built kanvet exit status $?"
# The third header line ends with the date and time of the run.
for who in deb built; do
    LC_ALL=C sed 's/^\(;\[ .* \] {.*}  \).*$/\1DATE/' "$work/run-$who/report.txt" >"$work/run-$who/masked.txt"
done
[ -s "$work/run-deb/masked.txt" ] || fail "the packaged kanvet wrote no report"
cmp "$work/run-built/masked.txt" "$work/run-deb/masked.txt" || fail "reports differ"
echo "package sound"
