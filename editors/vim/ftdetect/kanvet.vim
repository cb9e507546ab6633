" A *.dic or *.txt file whose first lines read as Shift-JIS dictionary lines is read as CP932 with
" CR LF and gets the filetype kanvet; any other file is left alone.
autocmd BufReadPre *.dic,*.DIC,*.txt,*.TXT call kanvet#BeforeRead(expand('<afile>:p'))
autocmd BufReadPost,FileReadPost *.dic,*.DIC,*.txt,*.TXT call kanvet#AfterRead()
