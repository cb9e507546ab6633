#!/bin/sh
# editors/emacs/kanvet.el in a batch Emacs: a Shift-JIS dictionary opens as cp932-dos in kanvet-mode,
# the Flymake backend gives the two faulty lines of the fixture an error each, with the title, and
# a note with the detail; compilation-mode reads a gnu line as an error and its note as an info, also in
# the buffer of M-x kanvet-check, and in that of M-x compile without -Q (TERM=dumb: no progress text).
# Usage: emacs_test.sh SOURCE_DIR KANVET_BINARY
# Exit status: 0 sound, 1 a fault, 77 emacs not installed (test skipped).
src=$(cd "$1" && pwd) kanvet=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
if ! command -v emacs >/dev/null 2>&1; then
    echo "SKIPPED: emacs is not installed (apt-get install emacs-nox) to test editors/emacs/kanvet.el"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvet-emacs-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

mkdir "$work/bin" && ln -s "$kanvet" "$work/bin/kanvet"
# The fixture: a correct line, a reading that does not match its notation, a CP932 character (①),
# a line without a TAB, a correct line.
printf '\202\313\202\261\t\224L:\226\274\216\214\r\n\202\240\202\242\t\203J:\226\274\216\214\r\n' >"$work/faults.dic"
printf '\202\334\202\351\t\207\100:\213L\215\206\r\n\202\242\202\312\r\n\202\246\202\242\t\211p:\226\274\216\214\r\n' >>"$work/faults.dic"
cat >"$work/expected" <<'END'
mode=kanvet-mode
coding=cp932-dos
line3=まる	①:記号
flymake 2 :error 見出しと漢字が不一致！
flymake 2 :note 平仮名と片仮名が合っていないのでは？
flymake 4 :error 不正行！
flymake 4 :note 行の構造が、<見出し><TAB><漢字>:<品詞>[:<品詞>]<CR><LF>ですか？
compile user.dic:2 type 2
compile user.dic:2 type 0
kanvet-check faults.dic:2 type 2
kanvet-check faults.dic:2 type 0
kanvet-check faults.dic:4 type 2
kanvet-check faults.dic:4 type 0
compile-dumb faults.dic:2 type 2
compile-dumb faults.dic:4 type 2
END
(cd "$work" && PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 KANVET_FIXTURE="$work/faults.dic" \
    emacs --batch -Q -l "$src/editors/emacs/kanvet.el" -l "$src/tests/editors/emacs_check.el" \
    >"$work/out" 2>"$work/log") || { cat "$work/out" "$work/log"; fail "emacs ended with an error"; }
echo "== emacs saw:"
cat "$work/out"
diff "$work/expected" "$work/out" || { cat "$work/log"; fail "what Emacs saw differs from what it should see"; }
echo "emacs mode sound"
