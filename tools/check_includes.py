#!/usr/bin/env python3
"""Checks the include graph against the layering table of ARCHITECTURE.md.

Reads every #include "..." of src/, devices/ and tests/, finds the folder of the
header it names and fails on an edge the table does not allow: a folder may
include itself and the folders its row names under "May include"; its tests,
benchmarks and fuzz targets also those named under "Its tests may also include".
It also fails on a system header (an angle-bracket header ending in .h that is not
a test library's) outside the folders whose row allows them. A row whose "May
include" cell names libraries (`name`: folders; ...) holds each library of the
folder's CMakeLists.txt to its own list: a file of the folder may then include what
its library's entry names, and a file of no library the row names is a fault.

Usage: tools/check_includes.py [ROOT]   (ROOT: the source tree, default: this tree)
Exit status 0 when every edge is allowed, 1 otherwise (one line per fault).
"""
import os
import re
import sys

SOURCE_DIRS = ("src", "devices", "tests")
# Where a quoted include that is not beside the file is looked up (the include
# directories the build gives every target).
INCLUDE_ROOTS = ("src", "tests", "devices")
TEST_FILE = re.compile(r"(_test|_bench|_fuzz|_fixture|_test_support)\.(h|cpp)$|(^|/)test_[^/]*\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
# Angle-bracket headers every folder may use: the test and benchmark libraries.
TEST_LIBRARIES = ("gtest/", "gmock/", "benchmark/")
# Row marker of a folder that may include system headers.
SYSTEM_MARK = "the standard library and the system"


def folder_name(token):
    """The folder a table cell names: `core` is src/core, `devices` and `tests/...` stand as they are."""
    token = token.strip().strip("/")
    if token == "devices" or token.startswith("tests/") or token.startswith("src/"):
        return token
    return "src/" + token


def library_lists(cell):
    """{library: folders} of a "May include" cell written as `lib`, `lib`: `folder`, ...; ..."""
    lists = {}
    for part in cell.split(";"):
        head, colon, tail = part.partition(":")
        if not colon:
            continue
        names = re.findall(r"`([^`]+)`", head)
        folders = {folder_name(t) for t in re.findall(r"`([^`]+)`", tail)}
        for name in names:
            lists[name] = folders
    return lists


def libraries_of(root, folder):
    """{file stem: library} from the add_library(NAME STATIC files...) calls of the folder's CMakeLists.txt."""
    path = os.path.join(root, folder, "CMakeLists.txt")
    if not os.path.isfile(path):
        return {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    stems = {}
    for name, files in re.findall(r"add_library\(\s*(\w+)\s+STATIC\s+([^)]*)\)", text):
        for source in files.split():
            stems[os.path.splitext(os.path.basename(source))[0]] = name
    return stems


def read_table(root):
    """{folder: (may include, tests may also include, system headers allowed, system headers named,
    {library: may include} where the row names libraries)}"""
    with open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8") as f:
        text = f.read()
    rows = {}
    for line in text.splitlines():
        if not line.startswith("| `"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 4:
            continue
        folder = re.match(r"`([^`]+)`", cells[0])
        if folder is None:
            continue
        name = folder_name(folder.group(1))
        may = {folder_name(t) for t in re.findall(r"`([^`]+)`", cells[2]) if not t.startswith("<")}
        tests = {folder_name(t) for t in re.findall(r"`([^`]+)`", cells[3]) if not t.startswith("<")}
        system = SYSTEM_MARK in cells[2]
        named = set(re.findall(r"`<([^>`]+)>`", cells[2]))
        rows[name] = (may, tests, system, named, library_lists(cells[2]))
    # A cell may also name libraries or files in backticks; only the folders count.
    for name, (may, tests, system, named, libraries) in rows.items():
        libraries = {lib: folders & rows.keys() for lib, folders in libraries.items()}
        rows[name] = (may & rows.keys(), tests & rows.keys(), system, named, libraries)
    return rows


def source_files(root):
    for top in SOURCE_DIRS:
        for directory, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(directory, name), root)


def resolve(root, path, header):
    """The file a quoted include names, relative to root, or None when it is none of ours."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), header))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    for top in INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(top, header))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def row_of(rows, path):
    """The deepest folder of the table that holds path."""
    best = None
    for folder in rows:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def check(root):
    rows = read_table(root)
    faults = []
    if not rows:
        return ["ARCHITECTURE.md: no layering table found"]
    stems = {folder: libraries_of(root, folder) for folder, row in rows.items() if row[4]}
    for path in source_files(root):
        folder = row_of(rows, path)
        if folder is None:
            faults.append(f"{path}: its folder has no row in the layering table of ARCHITECTURE.md")
            continue
        may, tests, system, named, libraries = rows[folder]
        if libraries:
            library = stems[folder].get(os.path.splitext(os.path.basename(path))[0])
            if library not in libraries:
                faults.append(f"{path}: its library ({library or 'none'}) has no entry in the row of {folder} "
                              f"in the layering table")
                continue
            may = libraries[library]
        is_test = TEST_FILE.search(path) is not None
        allowed = {folder} | may | (tests if is_test else set())
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            kind, header = match.group(1), match.group(2)
            if kind == "<":
                if not header.endswith(".h") or header.startswith(TEST_LIBRARIES):
                    continue
                if system or header in named:
                    continue
                faults.append(f"{path}:{line}: system header <{header}> outside the folders that may include "
                              f"the system")
                continue
            target = resolve(root, path, header)
            if target is None:
                faults.append(f"{path}:{line}: \"{header}\" names no file of src/, tests/ or devices/")
                continue
            target_folder = row_of(rows, target)
            if target_folder is None:
                faults.append(f"{path}:{line}: \"{header}\" lies in a folder with no row in the layering table")
                continue
            if target_folder not in allowed:
                faults.append(f"{path}:{line}: {folder} may not include {target_folder} (\"{header}\")")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layering table of ARCHITECTURE.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
