#!/usr/bin/env python3
"""The service's folder layering, checked on every test run.

Layers, lowest first:
  util/   small helpers              may include: util
  store/  SQLite, pool, migrations   may include: util, store
  http/   server, routing, context   may include: util, store, http
  <area>/ auth, account, items, people, … (every other folder under src/)
    rules (every file but routes.*)  may include: util, store, its own area, and the
                                     rules headers of other areas (not their routes.h
                                     or sql.h); never http/
    routes.cpp / routes.h            may include: all of the above, plus http/ and the
                                     other areas' rules headers
  main.cpp                           may include anything (it assembles the program)

An area's sql.h is included only by files of that area other than routes.cpp.
SQL text (a string literal holding SELECT/INSERT/UPDATE/DELETE/CREATE/PRAGMA/BEGIN
/COMMIT/ROLLBACK as a statement keyword) and direct statement calls (prepare, run,
exec on a connection) may not appear in http/ or in any routes.cpp: handlers read the
request, call the rules, shape the answer.

Everywhere: TRY(...) never inside a brace initialiser (`json{{"item", TRY(f())}}`),
where its early return leaks the half-built value.

Usage: check_structure.py SRC_DIR   (exit status 1 and one line per violation)
"""
import pathlib
import re
import sys

LOW = {"util": 0, "store": 1, "http": 2}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SQL_IN_STRING = re.compile(
    r'"[^"\n]*\b(SELECT|INSERT\s+(OR\s+\w+\s+)?INTO|UPDATE\s+\w+\s+SET|DELETE\s+FROM|CREATE\s+'
    r'(TABLE|INDEX|TRIGGER|VIRTUAL)|PRAGMA|BEGIN|COMMIT|ROLLBACK)\b')
# TRY returns from the middle of the expression; inside a brace initialiser that leaks
# what was already built (a JSON object's first members, for one).
# A brace that opens a value (after a type name, `=`, `(`, `,` or `return`) rather than
# a block (after `)`, `else`, `do`, …), then TRY before the statement ends.
TRY_IN_BRACES = re.compile(r'(\w+|=|\(|,)\s*\{\{?[^;{}]*\bTRY\(')
BLOCK_WORDS = {"else", "do", "try", "namespace", "const", "noexcept", "override", "mutable"}
STATEMENT_CALL = re.compile(r'\b(db|db_|database)\s*(\.|->)\s*(prepare|run|exec)\s*\(')


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0] if len(rel.parts) > 1 else None
        is_routes = path.stem == "routes"
        text = path.read_text(encoding="utf-8")
        code = strip_comments(text)

        if folder == "http" or (is_routes and path.suffix == ".cpp"):
            for m in SQL_IN_STRING.finditer(code):
                problems.append(f"{rel}: SQL outside the rules: {m.group(0)[:60]}")
            for m in STATEMENT_CALL.finditer(code):
                problems.append(f"{rel}: statement run outside the rules: {m.group(0)}")

        for m in TRY_IN_BRACES.finditer(code):
            if m.group(1) in BLOCK_WORDS:
                continue
            problems.append(f"{rel}: TRY inside a brace initialiser: {m.group(0)[-50:].strip()}")

        for m in INCLUDE.finditer(code):
            target = m.group(1)
            parts = pathlib.PurePosixPath(target).parts
            if len(parts) < 2:
                continue  # a header beside the file or a test helper
            to = parts[0]
            if folder is None:
                continue  # main.cpp
            if folder in LOW:
                if to not in LOW or LOW[to] > LOW[folder]:
                    problems.append(f"{rel}: {folder}/ may not include {target}")
                continue
            # an area
            name = parts[-1]
            if to == "http" and not is_routes:
                problems.append(f"{rel}: only routes.cpp may use the HTTP layer ({target})")
            if to not in LOW and to != folder and name in ("routes.h", "routes.cpp"):
                problems.append(f"{rel}: includes another area's routes ({target})")
            if name == "sql.h" and (to != folder or is_routes):
                problems.append(f"{rel}: {target} is for its own area's rules only")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} structure violation(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
