#!/usr/bin/python3
"""Checks the shipped libraries of a release build as they lie in its output folder: symbols
apart (stripped, a debug link to a symbol file that has the debug sections), hardening
(DllCharacteristics, relocations, the stack protector; natively RELRO, BIND_NOW and a
non-executable stack), no time stamp, and on Windows each DLL's version resource, whose
FileVersion must be what the plug-in's GetDisplayVersion answers (read by running the
example host given after --host).

  check_shipped.py --dir BIN --version V --company C --product P --copyright TEXT
                   --library FILE=DESCRIPTION ... [--host COMMAND...]"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shipped  # noqa: E402


def display_version(command, folder):
    """The version that the example host prints as the plug-in's ("plug-in: ID VERSION")."""
    out = subprocess.run(command, cwd=folder, capture_output=True, text=True, timeout=120)
    found = re.search(r"^plug-in: \S+ (\S+)\s*$", out.stdout, re.M)
    return found.group(1) if found else "(none: exit %d)" % out.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    for field in ("version", "company", "product", "copyright"):
        parser.add_argument("--" + field, required=True)
    parser.add_argument("--library", action="append", required=True)
    parser.add_argument("--host", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    failures = shipped.Failures()
    for entry in args.library:
        file_name, description = entry.split("=", 1)
        path = os.path.join(args.dir, file_name)
        if file_name.endswith(".dll"):
            shipped.check_pe(failures, path, {
                "version": args.version, "description": description,
                "strings": {"CompanyName": args.company, "ProductName": args.product,
                            "LegalCopyright": args.copyright}})
        else:
            shipped.check_elf(failures, path)
        print("checked %s" % file_name)
    if args.host:
        answered = display_version(args.host, args.dir)
        failures.check(answered == args.version, "GetDisplayVersion answers %s, the version "
                       "resource says %s" % (answered, args.version))
        print("GetDisplayVersion: %s" % answered)
    for item in failures.items:
        print("FAULT: " + item)
    print("%d faults" % len(failures.items))
    return 1 if failures.items else 0


if __name__ == "__main__":
    sys.exit(main())
