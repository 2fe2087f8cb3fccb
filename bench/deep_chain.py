#!/usr/bin/env python3
"""Makes a chain of nested folders for the deep-walk benchmark.

deep_chain.py --depth N [--name NAME] [--file-every K] DEST

DEST gets a chain of N folders, each called NAME and each made from its parent's open descriptor,
so that the chain can reach past PATH_MAX; every K-th folder, and the deepest, holds one empty
file. Prints files=F folders=N.
"""

import argparse
import os


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--depth", type=int, required=True)
    parser.add_argument("--name", default="d" * 20)
    parser.add_argument("--file-every", type=int, default=250)
    parser.add_argument("dest")
    args = parser.parse_args()
    if args.depth < 1 or args.file_every < 1:
        parser.error("--depth and --file-every are at least 1")

    os.makedirs(args.dest, exist_ok=True)
    files = 0
    parent = os.open(args.dest, os.O_RDONLY | os.O_DIRECTORY)
    for level in range(1, args.depth + 1):
        os.mkdir(args.name, dir_fd=parent)
        here = os.open(args.name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=parent)
        os.close(parent)
        parent = here
        if level % args.file_every == 0 or level == args.depth:
            os.close(os.open(f"file{level}", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=parent))
            files += 1
    os.close(parent)
    print(f"files={files} folders={args.depth}")


if __name__ == "__main__":
    main()
