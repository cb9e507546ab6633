" Recognising Shift-JIS dictionaries before Vim decodes them.

" How many lines from the start of a file are looked at.
let s:lines_looked_at = 20

" Returns 1 when the lines read as a dictionary in Shift-JIS: more entry lines (reading, TAB,
" notation, ":" and a part of speech) than other lines, comments (";" first) and empty lines
" aside; some byte above 0x7F; and the bytes not UTF-8 but CP932.
function! kanvet#LooksLikeDictionary(lines) abort
  let entries = 0
  let others = 0
  let high = 0
  for raw in a:lines
    let line = substitute(raw, '\r$', '', '')
    if line ==# '' || line[0] ==# ';'
      continue
    endif
    " One or more fields separated by TABs, the second holding ':' before its part of speech.
    if line =~# '^[^\t]\+\t[^\t]*:[^\t]'
      let entries += 1
    else
      let others += 1
    endif
  endfor
  let text = join(a:lines, "\n")
  if text =~# '[\x80-\xff]'
    let high = 1
  endif
  if entries <= others || !high
    return 0
  endif
  " Text that UTF-8 reads (and CP932 writes) is no Shift-JIS dictionary; a Shift-JIS one reads as
  " CP932 and writes back as the same bytes. (iconv() shows what it cannot convert as '?'.)
  if iconv(iconv(text, 'utf-8', 'cp932'), 'cp932', 'utf-8') ==# text
    return 0
  endif
  return iconv(iconv(text, 'cp932', 'utf-8'), 'utf-8', 'cp932') ==# text
endfunction

" Before a *.dic or *.txt file is read: when its first lines look like a Shift-JIS dictionary, the
" read takes CP932 and CR LF (the global settings are put back after it).
function! kanvet#BeforeRead(path) abort
  let s:saved = {}
  if !filereadable(a:path)
    return
  endif
  let lines = readfile(a:path, 'b', s:lines_looked_at)
  if !kanvet#LooksLikeDictionary(lines)
    return
  endif
  let s:saved = {'fileencodings': &fileencodings, 'fileformats': &fileformats}
  set fileencodings=cp932
  set fileformats=dos,unix
endfunction

" After the read: the global settings as they were, and the filetype when the file was one.
function! kanvet#AfterRead() abort
  if !exists('s:saved') || empty(s:saved)
    return
  endif
  let &fileencodings = s:saved.fileencodings
  let &fileformats = s:saved.fileformats
  let s:saved = {}
  " The content decides: a *.txt dictionary is no plain text file.
  setlocal filetype=kanvet
endfunction
