#!/bin/sh
# The Vim plugin of editors/vim in a headless Vim (and in Neovim where it is installed): a Shift-JIS
# dictionary opens as cp932 with CR LF and the filetype kanvet, :make -M fills the quickfix list
# with the two faults as errors and their notes as information, and the file is written back byte
# for byte. A UTF-8 text file of the same shape is left alone.
# Usage: vim_test.sh SOURCE_DIR KANVET_BINARY
# Exit status: 0 sound, 1 a fault, 77 neither vim nor nvim installed (test skipped).
src=$(cd "$1" && pwd) kanvet=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$src/tests/editors
editors=
command -v vim >/dev/null 2>&1 && editors="vim"
command -v nvim >/dev/null 2>&1 && editors="$editors nvim"
if [ -z "$editors" ]; then
    echo "SKIPPED: neither vim nor nvim is installed (apt-get install vim-nox) to test editors/vim"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvet-vim-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED ($editor): $*"; exit 1; }

mkdir "$work/bin" && ln -s "$kanvet" "$work/bin/kanvet"
# The fixture: a correct line, a reading that does not match its notation, a CP932 character (①),
# a line without a TAB, a correct line.
printf '\202\313\202\261\t\224L:\226\274\216\214\r\n\202\240\202\242\t\203J:\226\274\216\214\r\n' >"$work/faults.dic"
printf '\202\334\202\351\t\207\100:\213L\215\206\r\n\202\242\202\312\r\n\202\246\202\242\t\211p:\226\274\216\214\r\n' >>"$work/faults.dic"
cat >"$work/expected" <<'END'
filetype=kanvet
fileencoding=cp932
fileformat=dos
line3=まる	①:記号
qf faults.dic:2 E 見出しと漢字が不一致！
qf faults.dic:2 I 平仮名と片仮名が合っていないのでは？
qf faults.dic:4 E 不正行！
qf faults.dic:4 I 行の構造が、<見出し><TAB><漢字>:<品詞>[:<品詞>]<CR><LF>ですか？
END
# The fixture as a *.txt file, which Vim itself takes for text.
cp "$work/faults.dic" "$work/faults.txt"
# The same shape in UTF-8 with LF: not a Shift-JIS dictionary, so no filetype and no cp932.
printf 'ねこ\t猫:名詞\nあい\tカ:名詞\n' >"$work/utf8.txt"

for editor in $editors; do
    rm -f "$work/out" "$work/copy.dic"
    case $editor in
        vim) run="vim -es -u NONE -i NONE -N" ;;
        nvim) run="nvim --headless -u NONE -i NONE -n" ;;
    esac
    (cd "$work" && PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 KANVET_VIM_OUT="$work/out" KANVET_VIM_COPY="$work/copy.dic" \
        $run --cmd "set encoding=utf-8 runtimepath^=$src/editors/vim" --cmd 'filetype plugin on' \
        -S "$here/vim_check.vim" faults.dic </dev/null >"$work/log" 2>&1)
    [ -f "$work/out" ] || { cat "$work/log"; fail "the check script wrote nothing"; }
    echo "== $editor saw:"
    cat "$work/out"
    diff "$work/expected" "$work/out" || fail "what Vim saw differs from what it should see"
    cmp "$work/faults.dic" "$work/copy.dic" || fail "the file was not written back byte for byte"

    rm -f "$work/out"
    (cd "$work" && LC_ALL=C.UTF-8 KANVET_VIM_OUT="$work/out" $run \
        --cmd "set encoding=utf-8 runtimepath^=$src/editors/vim" --cmd 'filetype plugin on' \
        -c 'call writefile(["filetype=" . &filetype, "fileencoding=" . &fileencoding, "makeprg=" . &makeprg], $KANVET_VIM_OUT)' \
        -c 'qall!' faults.txt </dev/null >"$work/log" 2>&1)
    printf 'filetype=kanvet\nfileencoding=cp932\nmakeprg=kanvet -Q --format=gnu $* %%:S\n' >"$work/expected-txt"
    diff "$work/expected-txt" "$work/out" || fail "a *.txt dictionary did not get the filetype kanvet"

    rm -f "$work/out"
    (cd "$work" && LC_ALL=C.UTF-8 KANVET_VIM_OUT="$work/out" $run \
        --cmd "set encoding=utf-8 fileencodings=ucs-bom,utf-8,latin1 runtimepath^=$src/editors/vim" \
        --cmd 'filetype plugin on' \
        -c 'call writefile(["filetype=" . &filetype, "fileencoding=" . &fileencoding], $KANVET_VIM_OUT)' \
        -c 'qall!' utf8.txt </dev/null >"$work/log" 2>&1)
    printf 'filetype=text\nfileencoding=utf-8\n' >"$work/expected-utf8"
    diff "$work/expected-utf8" "$work/out" || fail "a UTF-8 text file was taken for a dictionary"
done
echo "vim plugin sound"
