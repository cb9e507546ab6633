#!/usr/bin/env python3
"""The files pattern of .pre-commit-hooks.yaml, read with Python's re.search as pre-commit reads it,
takes dictionary files whose .dic is in any case and no other file.

Usage: check_hook.py HOOKS_YAML
"""
import re
import sys

text = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r"^\s*files:\s*(\S.*?)\s*$", text, re.M)
if not found:
    print("FAILED: no files pattern in %s" % sys.argv[1])
    sys.exit(1)
pattern = found.group(1)
taken = ["user.dic", "USER.DIC", "dict/User.Dic", "a.dIc"]
left = ["user.dic.txt", "user.dict", "dic", "user_dic", "README.md"]
failed = [n for n in taken if not re.search(pattern, n)] + [n for n in left if re.search(pattern, n)]
for name in failed:
    print("FAILED: %s is %s" % (name, "left out" if name in taken else "taken"))
print("files: %s" % pattern)
sys.exit(1 if failed else 0)
