#!/usr/bin/env python3
"""Fails when a file under src/ or host/ includes one that scripts/layers.txt
puts above it, naming the file, the line and the include.

    scripts/check_layers.py [--root DIR] [--table FILE]
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".mm")
# Quoted includes only: <…> names system and Qt headers.
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Where the build looks for a quoted include after the including file's own folder.
INCLUDE_ROOTS = ("src", "host")


class TableError(Exception):
    pass


class Rules:
    def __init__(self):
        self.layers = []  # (name, [folders]) from the top down
        self.never = []  # (folder, [folders it never includes])

    def rank_of(self, path):
        """The layer index and folder that hold `path` (longest folder wins)."""
        best = None
        for index, (_, folders) in enumerate(self.layers):
            for folder in folders:
                if within(path, folder) and (best is None or len(folder) > len(best[1])):
                    best = (index, folder)
        return best

    def verdict(self, source, target):
        """Why `source` may not include `target`, or None when it may."""
        s, t = self.rank_of(source), self.rank_of(target)
        if s is None or t is None:
            return None
        if t[0] < s[0]:
            return "%s sits above %s" % (self.layers[t[0]][0], self.layers[s[0]][0])
        for folder, banned in self.never:
            if not within(source, folder):
                continue
            for b in banned:
                # A folder's own files are never banned from each other.
                if within(target, b) and not within(source, b):
                    return "%s never includes %s" % (folder, b)
        return None


def within(path, folder):
    return path == folder or path.startswith(folder + "/")


def read_table(path):
    rules = Rules()
    seen = set()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            words = raw.split("#", 1)[0].split()
            if not words:
                continue
            where = "%s:%d" % (path, number)
            if words[0] == "layer" and len(words) >= 3:
                for folder in words[2:]:
                    if folder in seen:
                        raise TableError("%s: %s stands in two layers" % (where, folder))
                    seen.add(folder)
                rules.layers.append((words[1], [f.rstrip("/") for f in words[2:]]))
            elif words[0] == "never" and len(words) >= 3:
                rules.never.append((words[1].rstrip("/"), [f.rstrip("/") for f in words[2:]]))
            else:
                raise TableError("%s: expected 'layer NAME FOLDER…' or 'never FOLDER FOLDER…'" % where)
    if not rules.layers:
        raise TableError("%s: no layers" % path)
    return rules


def resolve(root, source, include):
    """The checkout-relative path a quoted include names, as the compiler finds it."""
    candidates = [os.path.join(os.path.dirname(source), include)]
    candidates += [os.path.join(r, include) for r in INCLUDE_ROOTS]
    for c in candidates:
        c = os.path.normpath(c)
        if os.path.isfile(os.path.join(root, c)):
            return c.replace(os.sep, "/")
    # Not there (a generated file, or one being written): judged by its name.
    return os.path.normpath(os.path.join("src", include)).replace(os.sep, "/")


def sources(root):
    for top in INCLUDE_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root, rules):
    """Every broken include as a line of text."""
    problems = []
    for source in sources(root):
        placed = rules.rank_of(source) is not None
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                include = m.group(1)
                where = '%s:%d: includes "%s"' % (source, number, include)
                if not placed:
                    # A folder the table forgot cannot be judged (pch.h, say,
                    # includes nothing of ours and needs no layer).
                    problems.append("%s (%s has no layer in the table)" % (where, source))
                    continue
                target = resolve(root, source, include)
                if os.path.isfile(os.path.join(root, target)) and rules.rank_of(target) is None:
                    problems.append("%s (%s has no layer in the table)" % (where, target))
                    continue
                why = rules.verdict(source, target)
                if why:
                    problems.append("%s (%s)" % (where, why))
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks that folders include only the layers below them.")
    parser.add_argument("--root", default=os.path.dirname(here), help="the checkout (default: this script's)")
    parser.add_argument("--table", help="the layer table (default: ROOT/scripts/layers.txt)")
    args = parser.parse_args(argv)
    table = args.table or os.path.join(args.root, "scripts", "layers.txt")
    try:
        rules = read_table(table)
    except (OSError, TableError) as e:
        print("[Layers] %s" % e, file=sys.stderr)
        return 2
    problems = check(args.root, rules)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print("[Layers] %d include(s) break the rule in %s" % (len(problems), table), file=sys.stderr)
        return 1
    print("[Layers] every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
