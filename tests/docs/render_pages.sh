#!/bin/sh
# Renders every manual page given as man(1) does (preconv for the UTF-8 text, then groff -man -Tutf8)
# with all warnings on, and fails when groff says anything at all, or when the rendered text holds a blank
# right after 。 or 、 (Japanese text takes no blanks; roff puts one wherever a source line ends inside a
# paragraph, unless the line ends with \c).
# Exit status: 0 clean, 1 a page gave warnings or errors or stray blanks, 77 groff or preconv missing
# (test skipped).
if ! command -v groff >/dev/null 2>&1 || ! command -v preconv >/dev/null 2>&1; then
    echo "SKIPPED: groff (with preconv) is not installed; install groff to check the manual pages"
    exit 77
fi
status=0
for page in "$@"; do
    if [ ! -f "$page" ]; then
        echo "$page: missing"
        status=1
        continue
    fi
    # -k runs preconv, which reads the page's coding line; -ww turns every warning on.
    messages=$(groff -k -man -Tutf8 -ww "$page" 2>&1 >/dev/null)
    rc=$?
    if [ $rc -ne 0 ] || [ -n "$messages" ]; then
        echo "$page: groff exit status $rc"
        printf '%s\n' "$messages"
        status=1
    fi
    # Bold and underlined text comes as overstrikes (a character, a backspace, a character).
    blanks=$(groff -k -man -Tutf8 "$page" 2>/dev/null | sed "s/.$(printf '\b')//g" | grep -n '[。、] ')
    if [ -n "$blanks" ]; then
        echo "$page: a blank after 。 or 、 in the rendered text:"
        printf '%s\n' "$blanks"
        status=1
    fi
done
exit $status
