#!/bin/sh
# Builds the Debian package from a build directory and runs lintian on it with every tag shown (info and
# pedantic ones included, for the reader of the log); fails when lintian reports an error or a warning.
# Usage: check_lintian.sh BUILD_DIR CPACK
# Exit status: 0 no error and no warning, 1 a fault, 77 lintian missing (test skipped).
build=$1 cpack=$2
if ! command -v lintian >/dev/null 2>&1; then
    echo "SKIPPED: lintian is not installed; install lintian to check the Debian package"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvet-lintian-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
set -- "$work"/pkg/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb in $work/pkg, found: $*"
echo "package: ${1##*/}"
# lintian's own notes (such as running as root) go to standard error and are shown but not judged.
lintian --display-info --pedantic --display-experimental --tag-display-limit 0 "$1" >"$work/tags" 2>"$work/notes"
rc=$?
cat "$work/tags" "$work/notes"
# A tag line is "X: package[ type]: tag ..."; E is an error, W a warning.
if grep -q '^[EW]: ' "$work/tags"; then
    fail "lintian reports errors or warnings"
fi
# Exit status 2 and above is a failure of lintian itself, not a judgement of the package.
[ $rc -le 1 ] || fail "lintian exit status $rc"
echo "lintian: no error, no warning"
