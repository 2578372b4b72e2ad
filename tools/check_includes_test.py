#!/usr/bin/env python3
"""Plants includes the layering table does not allow into a copy of the tree and checks
that tools/check_includes.py names each one, and only that one; the tree as it stands
must pass.

Usage: tools/check_includes_test.py [ROOT]   (ROOT: the source tree, default: this tree)
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

# (file, line added after the file's first #include, the fault expected)
CASES = (
    # A stage including a stage above it.
    ("src/core/device_family.h", '#include "fitting/fitting.h"',
     'src/core/device_family.h:{line}: src/core may not include src/fitting ("fitting/fitting.h")'),
    # A sibling beside it: the dialect reader includes nothing of ours.
    ("src/dialect/dialect.cpp", '#include "frontend/tokenizer.h"',
     'src/dialect/dialect.cpp:{line}: src/dialect may not include src/frontend ("frontend/tokenizer.h")'),
    # A test of a lower folder including a program's folder.
    ("src/fitting/fuse_map_test.cpp", '#include "shell/shell.h"',
     'src/fitting/fuse_map_test.cpp:{line}: src/fitting may not include src/shell ("shell/shell.h")'),
    # The test oracle, whose library may include nothing of ours, reading the compiler's records.
    ("tests/support/chip_oracle.cpp", '#include "core/device_record.h"',
     'tests/support/chip_oracle.cpp:{line}: tests/support may not include src/core ("core/device_record.h")'),
    # The syntax fixture's library reaching past what its entry names.
    ("tests/support/syntax_fixture.cpp", '#include "compiler/compiler.h"',
     'tests/support/syntax_fixture.cpp:{line}: tests/support may not include src/compiler ("compiler/compiler.h")'),
    # A system header outside the folders that may include the system.
    ("src/core/records.cpp", "#include <unistd.h>",
     "src/core/records.cpp:{line}: system header <unistd.h> outside the folders that may include the system"),
    # A header that is none of ours.
    ("src/core/records.cpp", '#include "nowhere/none.h"',
     'src/core/records.cpp:{line}: "nowhere/none.h" names no file of src/, tests/ or devices/'),
)


def copy_tree(root, target):
    keep = shutil.ignore_patterns("build", "build-*", ".git", "peers", "testdata")
    for top in check_includes.SOURCE_DIRS:
        shutil.copytree(os.path.join(root, top), os.path.join(target, top), ignore=keep)
    shutil.copy(os.path.join(root, "ARCHITECTURE.md"), target)


def plant(path, line_text):
    """Adds line_text after the first #include of path; returns its line number."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    first = next(k for k, line in enumerate(lines) if line.startswith("#include"))
    lines.insert(first + 1, line_text)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return first + 2


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    failures = []
    with tempfile.TemporaryDirectory() as tree:
        copy_tree(root, tree)
        faults = check_includes.check(tree)
        if faults:
            failures.append("the tree as it stands: " + "; ".join(faults))
        for name, line_text, expected in CASES:
            path = os.path.join(tree, name)
            with open(path, encoding="utf-8") as f:
                original = f.read()
            wanted = expected.format(line=plant(path, line_text))
            faults = check_includes.check(tree)
            if faults != [wanted]:
                failures.append(f"{name} with {line_text}: expected [{wanted}], got {faults}")
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
        # A folder with no row of its own.
        os.makedirs(os.path.join(tree, "src", "stray"))
        with open(os.path.join(tree, "src", "stray", "stray.cpp"), "w", encoding="utf-8") as f:
            f.write('#include "core/records.h"\n')
        wanted = "src/stray/stray.cpp: its folder has no row in the layering table of ARCHITECTURE.md"
        faults = check_includes.check(tree)
        if faults != [wanted]:
            failures.append(f"src/stray/stray.cpp: expected [{wanted}], got {faults}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
