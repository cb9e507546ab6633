#!/usr/bin/env python3
"""Checks json lines against doc/kanvet-output.schema.json (JSON Schema 2020-12).

Usage: check_json_schema.py SCHEMA E2E_BINARY
Runs the end-to-end suite with KANVET_E2E_JSON_LINES set, so that it keeps the standard output of
every run that writes json, and validates every line it kept. Lines that break the schema in known
ways (a member missing, a code or kind the schema lacks, a title that is not its code's) must be
refused, or the check itself would pass anything. Exit status: 0 sound, 1 a fault, 77 without
python3-jsonschema (test skipped).
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("SKIPPED: python3-jsonschema is not installed (apt-get install python3-jsonschema)")
    sys.exit(77)


def problems(validator, line):
    """Returns what is wrong with one json line (empty when it is sound)."""
    try:
        value = json.loads(line)
    except ValueError as e:
        return ["not JSON: %s" % e]
    found = [e.message for e in validator.iter_errors(value)]
    # The format also fixes the order of the members.
    if not found and list(value) != ["file", "line", "kind", "text", "faults"]:
        found.append("members out of order: %s" % list(value))
    for fault in value.get("faults", []) if isinstance(value, dict) else []:
        if not found and isinstance(fault, dict) and list(fault) != ["code", "title", "detail"]:
            found.append("fault members out of order: %s" % list(fault))
    return found


# Each breaks the schema in one way; every one must be refused.
SOUND = {"file": "d.dic", "line": 2, "kind": "standard", "text": "あい\tカ:名詞",
         "faults": [{"code": 1, "title": "見出しと漢字が不一致！", "detail": "平仮名と片仮名が合っていないのでは？"}]}


def broken_lines():
    def changed(change):
        value = json.loads(json.dumps(SOUND))
        change(value)
        return json.dumps(value, ensure_ascii=False)
    return [
        ("no file", changed(lambda v: v.pop("file"))),
        ("no faults", changed(lambda v: v.pop("faults"))),
        ("no detail", changed(lambda v: v["faults"][0].pop("detail"))),
        ("code 11", changed(lambda v: v["faults"][0].update(code=11))),
        ("code 0", changed(lambda v: v["faults"][0].update(code=0))),
        ("title of another code", changed(lambda v: v["faults"][0].update(code=2))),
        ("unknown kind", changed(lambda v: v.update(kind="entry"))),
        ("line 0", changed(lambda v: v.update(line=0))),
        ("line as text", changed(lambda v: v.update(line="2"))),
        ("member of its own", changed(lambda v: v.update(extra=1))),
        ("members out of order", json.dumps({k: SOUND[k] for k in ["line", "file", "kind", "text", "faults"]},
                                            ensure_ascii=False)),
    ]


def main():
    schema_path, e2e = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    failed = False
    if problems(validator, json.dumps(SOUND, ensure_ascii=False)):
        print("FAILED: the sound line is refused: %s" % problems(validator, json.dumps(SOUND)))
        failed = True
    for what, line in broken_lines():
        if not problems(validator, line):
            print("FAILED: a line with %s passes the schema: %s" % (what, line))
            failed = True

    with tempfile.TemporaryDirectory(prefix="kanvet-json-") as work:
        kept = os.path.join(work, "lines.json")
        env = dict(os.environ, KANVET_E2E_JSON_LINES=kept)
        run = subprocess.run([e2e], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if run.returncode != 0:
            # Its lines are checked all the same: the schema names what is wrong with them.
            print(run.stdout.decode("utf-8", "replace")[-2000:])
            print("FAILED: the end-to-end suite failed (exit status %d)" % run.returncode)
            failed = True
        lines = open(kept, "rb").read().split(b"\n") if os.path.exists(kept) else []
        if lines and lines[-1] == b"":
            lines.pop()
        kinds, codes = set(), set()
        for number, raw in enumerate(lines, 1):
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                print("FAILED: line %d is not UTF-8 (%s): %r" % (number, e, raw[:200]))
                failed = True
                continue
            found = problems(validator, line)
            if found:
                print("FAILED: line %d: %s\n  %s" % (number, "; ".join(found), line[:400]))
                failed = True
                continue
            value = json.loads(line)
            kinds.add(value["kind"])
            codes.update(f["code"] for f in value["faults"])
        print("%d json lines of the end-to-end suite checked; kinds %s; codes %s"
              % (len(lines), sorted(kinds), sorted(codes)))
        if not lines:
            print("FAILED: the end-to-end suite wrote no json line")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
