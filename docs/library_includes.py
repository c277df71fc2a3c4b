#!/usr/bin/env python3
"""Fails when a file of one of Vosk's libraries includes a header of another library that its target
does not name among its own DEPS (or target_link_libraries), printing each such file and include.

Usage: python3 docs/library_includes.py [source root]   (run from the repository's root by default)

A library owns the .cpp and .h files of its folder (not of the folders below it); a file an
add_executable() of that folder names belongs to the executable instead. Includes are read as the
build resolves them: "folder/File.h" below src/, else next to the including file. A dependency
reached only through another library counts as undeclared: such a link breaks silently when the
library in between drops it, and the graph in docs/architecture.md would not show it.
"""

import pathlib
import re
import sys

from library_graph import declared

TARGET = re.compile(r"\b(vosk_library|add_library|add_executable)\s*\(\s*(vosk\w*)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def owners(root):
    """The library of each folder, and the executable of each file an add_executable() names."""
    by_folder, by_file = {}, {}
    for lists in root.glob("src/**/CMakeLists.txt"):
        text = "\n".join(line.split("#", 1)[0] for line in lists.read_text().splitlines())
        for call, name, rest in TARGET.findall(text):
            if call == "add_executable":
                for word in rest.split():
                    by_file[lists.parent / word] = name
            else:
                by_folder.setdefault(lists.parent, name)
    return by_folder, by_file


def undeclared(root):
    """(file, include, library of the file, library of the header) for each undeclared include."""
    deps = declared(root)
    by_folder, by_file = owners(root)
    src = root / "src"
    found = []
    for path in sorted(src.glob("**/*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        own = by_file.get(path) or by_folder.get(path.parent)
        if own is None:
            continue
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            header = src / name if (src / name).is_file() else path.parent / name
            other = by_folder.get(header.parent) if header.is_file() else None
            if other and other != own and other not in deps.get(own, ()):
                found.append((path.relative_to(root), name, own, other))
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = undeclared(root)
    for path, name, own, other in found:
        print(f'{path}: includes "{name}" of {other}, which {own} does not link')
    if found:
        print(f"{len(found)} includes of libraries not declared; add them to the DEPS of the including library")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
