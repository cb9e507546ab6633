" Vim compiler file: kanvet, the checker of Shift-JIS user dictionaries.
" :compiler kanvet, then :make checks the current file (:make -M adds a note with the detail of
" each fault). kanvet writes one "FILE:LINE: TITLE" line per fault and "FILE:LINE: note: DETAIL"
" after it under -M, in the locale's character set.
if exists('current_compiler')
  finish
endif
let current_compiler = 'kanvet'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

" Options given to :make go in front of the file name, where kanvet reads them.
CompilerSet makeprg=kanvet\ -Q\ --format=gnu\ $*\ %:S
" A note is information about the fault on the line above it; every other line is an error.
CompilerSet errorformat=%I%f:%l:\ note:\ %m,%E%f:%l:\ %m,%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
