" Vim filetype plugin: Shift-JIS user dictionaries checked by kanvet.
" The file is written back as it was read, CP932 with CR LF, and :make checks it.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal fileencoding=cp932
setlocal fileformat=dos
" Dictionary lines are TAB-separated fields: a TAB stays a TAB.
setlocal noexpandtab
setlocal commentstring=;%s
compiler kanvet

let b:undo_ftplugin = 'setlocal fileencoding< fileformat< expandtab< commentstring< makeprg< errorformat<'
