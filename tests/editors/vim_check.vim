" Run by vim_test.sh in Vim's Ex mode: opens the fixture, runs :make -M and writes what Vim saw,
" one fact a line, to the file named by $KANVET_VIM_OUT.
let s:out = []
call add(s:out, 'filetype=' . &filetype)
call add(s:out, 'fileencoding=' . &fileencoding)
call add(s:out, 'fileformat=' . &fileformat)
call add(s:out, 'line3=' . getline(3))
silent make -M
for s:e in getqflist()
  call add(s:out, printf('qf %s:%d %s %s', fnamemodify(bufname(s:e.bufnr), ':t'), s:e.lnum,
        \ s:e.type, s:e.text))
endfor
" Written back unchanged: the same bytes as the file read.
silent write! $KANVET_VIM_COPY
call writefile(s:out, $KANVET_VIM_OUT)
qall!
