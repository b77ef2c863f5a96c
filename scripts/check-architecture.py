#!/usr/bin/env python3
"""Checks that docs/ARCHITECTURE.md has a row for every folder of the tree.

A row is a table line whose first cell names a folder in backticks with a final "/" (`vault/`).
A folder that holds code or build files (C++, CMake, shell, Python) needs a row of its own; any
other folder (fixtures, images, skins) is covered by the row of the nearest folder above it.
Rows for folders that no longer exist are reported too. Exit 0 when the map is whole.

Usage: check-architecture.py [SOURCE_ROOT]
"""
import os
import re
import subprocess
import sys

CODE_SUFFIXES = (".cpp", ".h", ".cmake", ".sh", ".py", ".in")
CODE_NAMES = ("CMakeLists.txt",)


def tree_files(root):
    """The tracked files when the tree is a git checkout, else every file outside hidden and build folders."""
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True
        ).stdout.decode("utf-8")
        files = [f for f in out.split("\0") if f]
        if files:
            return files
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for folder, subfolders, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        subfolders[:] = [
            s for s in subfolders if not s.startswith(".") and not (rel == "." and s.startswith("build"))
        ]
        files += [os.path.normpath(os.path.join(rel, n)) for n in names]
    return files


def folders_of(files):
    """Every folder holding a file, with whether it holds code itself."""
    folders = {}
    for f in files:
        folder = os.path.dirname(f)
        while folder and not folder.startswith("."):
            folders.setdefault(folder, False)
            folder = os.path.dirname(folder)
        folder = os.path.dirname(f)
        name = os.path.basename(f)
        if folder and not folder.startswith(".") and (name in CODE_NAMES or name.endswith(CODE_SUFFIXES)):
            folders[folder] = True
    return folders


def rows_of(text):
    rows = set()
    for line in text.splitlines():
        match = re.match(r"^\|\s*`([^`]+)/`", line)
        if match:
            rows.add(match.group(1).strip("/"))
    return rows


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
        rows = rows_of(f.read())
    folders = folders_of(tree_files(root))
    problems = []
    for folder in sorted(folders):
        if folder in rows:
            continue
        if folders[folder]:
            problems.append(f"no row for `{folder}/` (it holds code or build files)")
            continue
        parent = os.path.dirname(folder)
        while parent and parent not in rows:
            parent = os.path.dirname(parent)
        if not parent:
            problems.append(f"no row for `{folder}/` nor for a folder above it")
    for row in sorted(rows - set(folders)):
        problems.append(f"a row for `{row}/`, which the tree does not have")
    for problem in problems:
        print("docs/ARCHITECTURE.md: " + problem)
    if not problems:
        print(f"docs/ARCHITECTURE.md covers all {len(folders)} folders ({len(rows)} rows)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
