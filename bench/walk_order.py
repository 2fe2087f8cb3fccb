#!/usr/bin/env python3
"""Prints the files below a folder in the order Vastro's walk lists them, each followed by a NUL.

An independent walker to check search_bench against: subfolders are walked from the last to the
first by name, depth first, and a folder's own matching files follow those of all its subfolders.
Names sort with ASCII letters compared without case, ties broken by the bytes. Links to folders are
not followed; hidden names (a leading ".") are left out unless --hidden is given.

usage: walk_order.py FOLDER [PATTERN] [--hidden]
"""
import os
import re
import sys


def sort_key(name):
    return (bytes(c + 32 if 65 <= c <= 90 else c for c in name), name)


def compile_pattern(pattern):
    parts = [part.strip(" \t") for part in pattern.split(";")]
    parts = [part for part in parts if part]
    if not parts:
        return lambda name: True
    matchers = []
    for part in parts:
        if "/" in part:
            continue
        def regex(text):
            body = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in text)
            return re.compile(body, re.IGNORECASE | re.DOTALL)
        whole = regex(part)
        without_dot = regex(part[:-2]) if part.endswith(".*") else None
        matchers.append((whole, without_dot))

    def matches(name):
        text = os.fsdecode(name)
        for whole, without_dot in matchers:
            if whole.fullmatch(text):
                return True
            if without_dot is not None and "." not in text and without_dot.fullmatch(text):
                return True
        return False

    return matches


def walk(folder, matches, hidden, out):
    folders, files = [], []
    with os.scandir(folder) as entries:
        for entry in entries:
            if not hidden and entry.name.startswith(b"."):
                continue
            if entry.is_dir(follow_symlinks=False):
                folders.append(entry.name)
            elif entry.is_file(follow_symlinks=False) or (entry.is_symlink() and not entry.is_dir()):
                files.append(entry.name)
    for name in sorted(folders, key=sort_key, reverse=True):
        walk(os.path.join(folder, name), matches, hidden, out)
    prefix = folder if folder.endswith(b"/") else folder + b"/"
    for name in sorted(files, key=sort_key):
        if matches(name):
            out.write(prefix + name + b"\0")


def main():
    args = [arg for arg in sys.argv[1:] if arg != "--hidden"]
    if len(args) not in (1, 2):
        sys.exit(__doc__.strip().splitlines()[-1])
    folder = os.fsencode(os.path.abspath(args[0]))
    sys.setrecursionlimit(100000)
    walk(folder, compile_pattern(args[1] if len(args) == 2 else "*.*"), "--hidden" in sys.argv, sys.stdout.buffer)


if __name__ == "__main__":
    main()
