#!/usr/bin/env python3
"""Prints the graph of Vosk's libraries from the DEPS their CMakeLists.txt files declare.

Usage: python3 docs/library_graph.py [source root]   (run from the repository's root by default)

Libraries come bottom-up, by level (a library's level is one more than its highest dependency's),
then by name; each with the libraries it links directly, less those it reaches through another of
them, so the lines stay short. Those that link none of ours share the first line. Only our own libraries are shown (no Qt or system packages); the
"vosk_" prefix is left out.
"""

import pathlib
import re
import sys

CALL = re.compile(r"\b(vosk_library|target_link_libraries)\s*\(([^)]*)\)", re.S)


def declared(root):
    deps = {}
    for lists in sorted(root.glob("src/**/CMakeLists.txt")):
        text = "\n".join(line.split("#", 1)[0] for line in lists.read_text().splitlines())
        for call, body in CALL.findall(text):
            words = body.split()
            if not words or not (words[0] == "vosk" or words[0].startswith("vosk_")):
                continue
            name = words[0]
            own = [w for w in words[1:] if w.startswith("vosk_") and w != name]
            deps.setdefault(name, set()).update(own)
    for named in [d for ds in deps.values() for d in ds]:
        deps.setdefault(named, set())
    return deps


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    deps = declared(root)
    # "vosk" itself is the executable over vosk_app.
    deps.pop("vosk", None)
    for ds in deps.values():
        ds.discard("vosk")

    level = {}

    def level_of(name, seen=()):
        if name in seen:
            raise SystemExit("a cycle through " + " -> ".join(seen + (name,)))
        if name not in level:
            level[name] = 1 + max((level_of(d, seen + (name,)) for d in deps[name]), default=-1)
        return level[name]

    reach = {}

    def reached(name):
        if name not in reach:
            reach[name] = set(deps[name]).union(*(reached(d) for d in deps[name])) if deps[name] else set()
        return reach[name]

    short = lambda n: n.removeprefix("vosk_")
    print(" 0  " + " ".join(short(n) for n in sorted(n for n in deps if not deps[n])))
    for name in sorted((n for n in deps if deps[n]), key=lambda n: (level_of(n), n)):
        direct = deps[name] - set().union(*(reached(d) for d in deps[name])) if deps[name] else set()
        targets = " ".join(short(d) for d in sorted(direct, key=lambda n: (-level_of(n), n)))
        print(f"{level_of(name):2}  {short(name):15} {'-> ' + targets if targets else ''}".rstrip())


if __name__ == "__main__":
    main()
