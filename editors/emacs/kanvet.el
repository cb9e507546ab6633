;;; kanvet.el --- Shift-JIS user dictionaries checked by kanvet  -*- lexical-binding: t -*-

;; Version: 0.68
;; Package-Requires: ((emacs "26.1"))
;; Keywords: languages, i18n, tools

;;; Commentary:

;; Editing the Shift-JIS user-dictionary files that kanvet checks.
;;
;; - A *.dic or *.txt file whose first lines read as dictionary lines in Shift-JIS is read and
;;   written as `cp932-dos' (Emacs would otherwise take `japanese-shift-jis', which lacks
;;   characters such as ①) and opens in `kanvet-mode'.
;; - `kanvet-mode' checks the buffer while it is edited: a Flymake backend sends the buffer to
;;   "kanvet -Q --format=gnu" on standard input, and each fault becomes a diagnostic on its line,
;;   the detail of each fault a note.
;; - M-x kanvet-check checks the file in a compilation buffer; the lines of kanvet's gnu format
;;   are in `compilation-error-regexp-alist', so next-error walks through them.
;;
;; Setup, in the init file: (require 'kanvet)

;;; Code:

(require 'compile)
(require 'flymake)

(defgroup kanvet nil
  "Checking Shift-JIS user dictionaries with kanvet."
  :group 'tools
  :prefix "kanvet-")

(defcustom kanvet-program "kanvet"
  "The kanvet program."
  :type 'string)

(defcustom kanvet-options '("-M")
  "Options given to kanvet in front of the input, besides -Q and --format=gnu.
\"-M\" adds the detail of every fault, shown as a note."
  :type '(repeat string))

(defconst kanvet-file-name-regexp "\\.\\(?:[dD][iI][cC]\\|[tT][xX][tT]\\)\\'"
  "Names of files that may be dictionaries.")

(defconst kanvet--entry-regexp "^[^\t\n;][^\t\n]*\t[^\t\n]*:[^\t\n]"
  "A dictionary entry line: reading, TAB, notation, \":\" and a part of speech.")

(defconst kanvet--lines-looked-at 20
  "How many lines from the start of a file are looked at to recognise a dictionary.")

(defun kanvet--looks-like-dictionary (start end)
  "Return non-nil when the text from START to END reads as dictionary lines.
More entry lines than other lines, comments (\";\" first) and empty lines aside."
  (save-excursion
    (goto-char start)
    (let ((entries 0) (others 0) (seen 0))
      (while (and (< (point) end) (< seen kanvet--lines-looked-at))
        (cond ((looking-at-p "[;\r\n]"))
              ((looking-at-p kanvet--entry-regexp) (setq entries (1+ entries)))
              (t (setq others (1+ others))))
        (setq seen (1+ seen))
        (forward-line 1))
      (> entries others))))

;; How many bytes of a file are read to recognise a dictionary.
(defconst kanvet--bytes-looked-at 4096)

(defun kanvet-coding-for-file (arguments)
  "Return `cp932-dos' for a Shift-JIS dictionary being read, else nil.
For `file-coding-system-alist': ARGUMENTS are those of the file operation; when
it reads a file whose first lines read as dictionary lines and Emacs detects
Shift-JIS in them, the file is a dictionary."
  (let ((file (and (eq (car arguments) 'insert-file-contents) (cadr arguments))))
    (when (and (stringp file) (file-regular-p file) (file-readable-p file))
      (with-temp-buffer
        (set-buffer-multibyte nil)
        (insert-file-contents-literally file nil 0 kanvet--bytes-looked-at)
        (when (and (memq (coding-system-base (detect-coding-region (point-min) (point-max) t))
                         (list (coding-system-base 'japanese-shift-jis) (coding-system-base 'cp932)))
                   (kanvet--looks-like-dictionary (point-min) (point-max)))
          'cp932-dos)))))

(add-to-list 'file-coding-system-alist (cons kanvet-file-name-regexp #'kanvet-coding-for-file))

(defun kanvet--dictionary-buffer-p ()
  "Return non-nil when the buffer's file was read as a Shift-JIS dictionary."
  (and buffer-file-name
       (string-match-p kanvet-file-name-regexp buffer-file-name)
       (eq (coding-system-base buffer-file-coding-system) (coding-system-base 'cp932))
       (kanvet--looks-like-dictionary (point-min) (point-max))))

(add-to-list 'magic-mode-alist '(kanvet--dictionary-buffer-p . kanvet-mode))

;;;; Checking the buffer while it is edited

(defvar-local kanvet--flymake-process nil
  "The kanvet process of the last check of the buffer.")

(defconst kanvet--gnu-line-regexp "^\\([^\n]*?\\):\\([0-9]+\\): \\(note: \\)?\\(.*\\)$"
  "A line of kanvet's gnu format: NAME:LINE: TITLE, or NAME:LINE: note: DETAIL.")

(defun kanvet--diagnostics (source output)
  "Return the Flymake diagnostics of SOURCE from kanvet's gnu OUTPUT (a string)."
  (let (diagnostics)
    (with-temp-buffer
      (insert output)
      (goto-char (point-min))
      (while (re-search-forward kanvet--gnu-line-regexp nil t)
        (let* ((line (string-to-number (match-string 2)))
               (note (match-beginning 3))
               (text (match-string 4))
               (region (flymake-diag-region source line)))
          (when region
            (push (flymake-make-diagnostic source (car region) (cdr region)
                                           (if note :note :error) text)
                  diagnostics)))))
    (nreverse diagnostics)))

(defun kanvet-flymake (report-fn &rest _args)
  "Flymake backend: check the buffer with kanvet and hand the faults to REPORT-FN."
  (unless (executable-find kanvet-program)
    (error "kanvet is not installed (kanvet-program is %S)" kanvet-program))
  (when (process-live-p kanvet--flymake-process)
    (kill-process kanvet--flymake-process))
  (let ((source (current-buffer))
        (output (generate-new-buffer " *kanvet-flymake*")))
    (save-restriction
      (widen)
      (setq kanvet--flymake-process
            (make-process
             :name "kanvet-flymake"
             :noquery t
             :connection-type 'pipe
             :buffer output
             :coding (cons (or locale-coding-system 'utf-8) 'cp932-dos)
             :command `(,kanvet-program "-Q" "--format=gnu" ,@kanvet-options)
             :sentinel
             (lambda (proc _event)
               (when (memq (process-status proc) '(exit signal))
                 (unwind-protect
                     (if (and (buffer-live-p source)
                              (eq proc (buffer-local-value 'kanvet--flymake-process source)))
                         (funcall report-fn
                                  (kanvet--diagnostics
                                   source (with-current-buffer (process-buffer proc) (buffer-string))))
                       (flymake-log :warning "a check of %s was superseded" source))
                   (kill-buffer (process-buffer proc)))))))
      (process-send-region kanvet--flymake-process (point-min) (point-max))
      (process-send-eof kanvet--flymake-process))))

;;;; Checking the file in a compilation buffer

(add-to-list 'compilation-error-regexp-alist-alist
             '(kanvet "^\\([^:\n]+\\):\\([0-9]+\\): \\(note: \\)?" 1 2 nil (nil . 3)))
(add-to-list 'compilation-error-regexp-alist 'kanvet)

;;;###autoload
(defun kanvet-check (file)
  "Check FILE (the visited file by default) with kanvet in a compilation buffer."
  (interactive (list (read-file-name "Check dictionary: " nil buffer-file-name t
                                     (and buffer-file-name (file-name-nondirectory buffer-file-name)))))
  (let ((default-directory (file-name-directory (expand-file-name file))))
    (compilation-start
     (mapconcat #'shell-quote-argument
                `(,kanvet-program "-Q" "--format=gnu" ,@kanvet-options ,(file-name-nondirectory file))
                " "))))

;;;; The mode

(defvar kanvet-mode-map
  (let ((map (make-sparse-keymap)))
    (define-key map (kbd "C-c C-c") #'kanvet-check)
    map)
  "Keymap of `kanvet-mode'.")

;;;###autoload
(define-derived-mode kanvet-mode text-mode "Kanvet"
  "Mode for Shift-JIS user dictionaries checked by kanvet.
The file is written as `cp932-dos', the buffer is checked while it is edited
\(Flymake) and \\[kanvet-check] checks the file in a compilation buffer."
  (setq-local buffer-file-coding-system 'cp932-dos)
  (setq-local comment-start ";")
  (setq-local comment-start-skip ";+ *")
  (setq-local indent-tabs-mode t)
  (add-hook 'flymake-diagnostic-functions #'kanvet-flymake nil t)
  (flymake-mode 1))

(provide 'kanvet)

;;; kanvet.el ends here
