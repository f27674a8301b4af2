#!/usr/bin/env python3
"""Checks that the engine's layers only include downwards.

engine/ is built in layers (base, codecs, formats, component, then catalogue and
extract side by side, then write); a file may include its own folder and the
folders before it, never one after. libapi/ holds binary contracts of the
run-time libraries and may be included from any layer. Prints each offending
include and exits 1 when there is one.
"""
import pathlib
import re
import sys

ORDER = {"libapi": 0, "base": 0, "codecs": 1, "formats": 2, "component": 3,
         "catalogue": 4, "extract": 4, "write": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/([a-z]+)/[^"]+"', re.M)


def violations(engine_dir):
    for path in sorted(engine_dir.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(engine_dir).parts[0]
        if layer not in ORDER:
            yield f"{path}: not inside a layer folder"
            continue
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            if target not in ORDER:
                yield f"{path}: includes unknown layer {target}"
            elif target != layer and ORDER[target] >= ORDER[layer]:
                yield f"{path}: {layer} includes {target}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = list(violations(root / "engine"))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
