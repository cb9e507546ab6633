;;; emacs_check.el --- run by emacs_test.sh in a batch Emacs with kanvet.el loaded  -*- lexical-binding: t -*-
;; Writes what Emacs saw, one fact a line, to standard output; signals an error when a step fails.

(defun kanvet-test--say (format-string &rest args)
  (princ (apply #'format format-string args))
  (terpri))

;; The fixture opens as cp932-dos in kanvet-mode, and its ① reads as ①.
(let ((buffer (find-file-noselect (getenv "KANVET_FIXTURE"))))
  (with-current-buffer buffer
    (kanvet-test--say "mode=%s" major-mode)
    (kanvet-test--say "coding=%s" buffer-file-coding-system)
    (goto-char (point-min))
    (forward-line 2)
    (kanvet-test--say "line3=%s" (buffer-substring (point) (line-end-position)))
    (flymake-mode -1)
    ;; The Flymake backend on the buffer as it stands.
    (let ((reported nil) (done nil))
      (kanvet-flymake (lambda (diagnostics &rest _) (setq reported diagnostics done t)))
      (with-timeout (20 (error "kanvet gave no answer"))
        (while (not done) (accept-process-output nil 0.1)))
      (dolist (d reported)
        (kanvet-test--say "flymake %d %s %s"
                          (line-number-at-pos (flymake-diagnostic-beg d))
                          (flymake-diagnostic-type d)
                          (flymake-diagnostic-text d))))))

;; Prints the messages that compilation-mode found in the current buffer.
(defun kanvet-test--say-messages (tag)
  (let ((inhibit-read-only t))
    (compilation--ensure-parse (point-max)))
  (goto-char (point-min))
  (while (not (eobp))
    (let ((message (get-text-property (point) 'compilation-message)))
      (when message
        (let ((loc (compilation--message->loc message)))
          (kanvet-test--say "%s %s:%s type %d" tag
                            ;; A file struct is a list whose first member is (FILE DIRECTORY ...).
                            (caar (compilation--loc->file-struct loc))
                            (compilation--loc->line loc)
                            (compilation--message->type message)))))
    (forward-line 1)))

;; compilation-mode reads a gnu output with a note as an error and an info.
(with-temp-buffer
  (insert "user.dic:2: 見出しと漢字が不一致！\nuser.dic:2: note: 平仮名と片仮名が合っていないのでは？\n")
  (compilation-mode)
  (kanvet-test--say-messages "compile"))

;; M-x kanvet-check on the fixture.
(let ((buffer (kanvet-check (getenv "KANVET_FIXTURE"))))
  (with-current-buffer buffer
    (with-timeout (20 (error "kanvet-check did not end"))
      (while (get-buffer-process buffer) (accept-process-output nil 0.1)))
    (kanvet-test--say-messages "kanvet-check")))

;; M-x compile in its comint form (C-u M-x compile) runs kanvet on a terminal whose TERM is "dumb", as a
;; graphical Emacs does: even without -Q no progress text is glued to the first gnu line, so every file
;; name reads as it is.
(let ((buffer (compile (format "kanvet --format=gnu %s"
                               (shell-quote-argument (file-name-nondirectory (getenv "KANVET_FIXTURE"))))
                       t)))
  (with-current-buffer buffer
    (with-timeout (20 (error "compile did not end"))
      (while (get-buffer-process buffer) (accept-process-output nil 0.1)))
    (kanvet-test--say-messages "compile-dumb")))
