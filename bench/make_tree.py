#!/usr/bin/env python3
"""Generates a benchmark tree into an existing, empty directory.

  make_tree.py wide DEST [--seed N] [--files N] [--fanout N] [--levels N]
  make_tree.py deep DEST [--seed N] [--depth N] [--files-per-dir N]
  make_tree.py small DEST [--seed N] [--groups N] [--group-size N]
  make_tree.py flat DEST [--seed N] [--dirs N]

wide: FILES files (200,000) spread over a tree of directories LEVELS deep with
FANOUT subdirectories each (7 and 5: 19,607 directories below the top), a few
hidden names (files and one hidden directory) and symbolic links (to files,
to a directory, and dangling ones).

deep: a chain of DEPTH directories (2,000) with FILES_PER_DIR files (3) in
each; every path stays under 4,095 bytes.

small: many small directories, GROUPS (100) directories below the top, each
holding one file and GROUP_SIZE - 1 (999) subdirectories of one file each:
100,000 directories of one file each.

flat: one directory of DIRS (50,000) directories, each holding one file.

Modification times are spread over the two years before now; a share of
RECENT (0.5 %) of the files falls within the last 7 days by local calendar
date (from local midnight 6 days ago to now), every other file lies before
that midnight.  The same seed gives the same tree; the times are relative to
the moment of generation, so a tree is regenerated when the day changes.

Prints one line: the number of files (every entry that is not a directory)
and the number of them modified within the last 7 local calendar days.
"""
import argparse
import os
import random
import sys
import time

RECENT = 0.005
SPAN = 2 * 365 * 86400
PATH_LIMIT = 4095  # every path stays below this many bytes

NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789_-"
EXTENSIONS = ["", ".txt", ".c", ".h", ".cpp", ".py", ".json", ".md", ".o", ".so", ".png", ".dat"]


def local_midnight(days_back):
    t = time.localtime()
    return int(time.mktime((t.tm_year, t.tm_mon, t.tm_mday - days_back, 0, 0, 0, 0, 0, -1)))


class Times:
    """Picks modification times: RECENT of them in the last 7 local days."""

    def __init__(self, rng):
        self.rng = rng
        self.now = int(time.time())
        self.cutoff = local_midnight(6)  # age < 7 days: at or after this instant
        self.recent = 0

    def pick(self):
        # A minute's margin on both sides keeps every tool's boundary
        # (strictly newer, or at least as new) out of play.
        if self.rng.random() < RECENT:
            self.recent += 1
            return self.rng.randint(self.cutoff + 60, self.now - 60)
        return self.rng.randint(self.now - SPAN, self.cutoff - 60)


def name(rng, used, lo=3, hi=16, hidden=False):
    while True:
        n = "".join(rng.choice(NAME_CHARS) for _ in range(rng.randint(lo, hi)))
        n += rng.choice(EXTENSIONS)
        if hidden:
            n = "." + n
        if n not in used:
            used.add(n)
            return n


def make_file(dfd, fname, mtime):
    fd = os.open(fname, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=dfd)
    os.close(fd)
    os.utime(fname, (mtime, mtime), dir_fd=dfd)


def make_link(dfd, fname, target, mtime):
    os.symlink(target, fname, dir_fd=dfd)
    os.utime(fname, (mtime, mtime), dir_fd=dfd, follow_symlinks=False)


def wide(dest, args):
    rng = random.Random(args.seed)
    times = Times(rng)
    # The directories, level by level: (parent index, name) in creation order.
    dirs = [(None, "")]
    level = [0]
    for depth in range(args.levels):
        nxt = []
        for parent in level:
            used = set()
            for k in range(args.fanout):
                hidden = depth == 0 and k == 0  # one hidden directory, walked like any other
                dirs.append((parent, name(rng, used, 4, 12, hidden)))
                nxt.append(len(dirs) - 1)
        level = nxt
    # Every directory gets files; the count per directory varies.
    counts = [0] * len(dirs)
    for _ in range(args.files):
        counts[rng.randrange(len(dirs))] += 1

    fds = {}
    root = os.open(dest, os.O_RDONLY | os.O_DIRECTORY)
    fds[0] = root
    children = [[] for _ in dirs]
    for i, (parent, _) in enumerate(dirs):
        if parent is not None:
            children[parent].append(i)
    made = 0

    def build(i, dfd):
        nonlocal made
        used = set()
        for k in range(counts[i]):
            r = rng.random()
            mtime = times.pick()
            fname = name(rng, used, hidden=r < 0.001)
            if 0.001 <= r < 0.003:
                # A symbolic link: to a file in the same directory, to the
                # directory above (never followed), or to nothing.
                target = rng.choice(["../", "missing-" + fname, fname + ".orig"])
                make_link(dfd, fname, target, mtime)
            else:
                make_file(dfd, fname, mtime)
            made += 1
        for c in children[i]:
            os.mkdir(dirs[c][1], 0o755, dir_fd=dfd)
            cfd = os.open(dirs[c][1], os.O_RDONLY | os.O_DIRECTORY, dir_fd=dfd)
            build(c, cfd)
            os.close(cfd)

    build(0, root)
    os.close(root)
    return made, times.recent


def deep(dest, args):
    rng = random.Random(args.seed)
    times = Times(rng)
    base = len(os.path.abspath(dest))
    # Each level adds "/x"; a file adds "/" and a name of at most 4 bytes.
    longest = base + 2 * args.depth + 1 + 4
    if longest >= PATH_LIMIT:
        sys.exit(f"make_tree: {dest} is too long for a chain of {args.depth}: paths would reach {longest} bytes")
    dfd = os.open(dest, os.O_RDONLY | os.O_DIRECTORY)
    made = 0
    for level in range(args.depth):
        d = NAME_CHARS[level % 26]
        os.mkdir(d, 0o755, dir_fd=dfd)
        nfd = os.open(d, os.O_RDONLY | os.O_DIRECTORY, dir_fd=dfd)
        os.close(dfd)
        dfd = nfd
        for k in range(args.files_per_dir):
            # Every 50th level holds hidden names.
            make_file(dfd, f"f{k}" if level % 50 else f".f{k}", times.pick())
            made += 1
    os.close(dfd)
    return made, times.recent


def small(dest, args):
    rng = random.Random(args.seed)
    times = Times(rng)
    root = os.open(dest, os.O_RDONLY | os.O_DIRECTORY)
    made = 0

    def one_file(dfd):
        make_file(dfd, name(rng, set()), times.pick())

    top = set()
    for _ in range(args.groups):
        g = name(rng, top, 4, 12)
        os.mkdir(g, 0o755, dir_fd=root)
        gfd = os.open(g, os.O_RDONLY | os.O_DIRECTORY, dir_fd=root)
        one_file(gfd)
        made += 1
        used = set()
        for _ in range(args.group_size - 1):
            d = name(rng, used, 4, 12)
            os.mkdir(d, 0o755, dir_fd=gfd)
            dfd = os.open(d, os.O_RDONLY | os.O_DIRECTORY, dir_fd=gfd)
            one_file(dfd)
            os.close(dfd)
            made += 1
        os.close(gfd)
    os.close(root)
    return made, times.recent


def flat(dest, args):
    rng = random.Random(args.seed)
    times = Times(rng)
    root = os.open(dest, os.O_RDONLY | os.O_DIRECTORY)
    used = set()
    for _ in range(args.dirs):
        d = name(rng, used, 4, 12)
        os.mkdir(d, 0o755, dir_fd=root)
        dfd = os.open(d, os.O_RDONLY | os.O_DIRECTORY, dir_fd=root)
        make_file(dfd, name(rng, set()), times.pick())
        os.close(dfd)
    os.close(root)
    return args.dirs, times.recent


def main():
    p = argparse.ArgumentParser(description="Generates a benchmark tree.")
    p.add_argument("kind", choices=["wide", "deep", "small", "flat"])
    p.add_argument("dest")
    p.add_argument("--seed", type=int, default=1989)
    p.add_argument("--files", type=int, default=200000)
    p.add_argument("--fanout", type=int, default=7)
    p.add_argument("--levels", type=int, default=5)
    p.add_argument("--depth", type=int, default=2000)
    p.add_argument("--files-per-dir", type=int, default=3)
    p.add_argument("--groups", type=int, default=100)
    p.add_argument("--group-size", type=int, default=1000)
    p.add_argument("--dirs", type=int, default=50000)
    args = p.parse_args()
    if not os.path.isdir(args.dest):
        sys.exit(f"make_tree: {args.dest} is not a directory")
    if [e for e in os.listdir(args.dest) if e != "lost+found"]:
        sys.exit(f"make_tree: {args.dest} is not empty")
    made, recent = {"wide": wide, "deep": deep, "small": small, "flat": flat}[args.kind](args.dest, args)
    print(made, recent)


if __name__ == "__main__":
    main()
