"""The benchmark trees: made once in ext4 images and reused.

Each tree lives in its own ext4 image under the work dir (/tmp/vornax-bench
by default), mounted read-only for a run, so that it is a drive of its own.
An image is made again when its parameters change or, for a generated tree,
when the day has changed (its times are relative to the day it was made).
Without root the generated trees are plain directories and "usr" is /usr.
"""
import datetime
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

TREES = {
    # name: (image size, inodes, generator arguments or None for the /usr copy)
    "wide": ("1G", 300000, ["wide", "--seed", "1989"]),
    "deep": ("128M", 16384, ["deep", "--seed", "1989"]),
    "usr": ("8G", None, None),
    "small": ("1G", 250000, ["small", "--seed", "1989"]),
    "flat": ("1G", 150000, ["flat", "--seed", "1989"]),
}

DESCRIPTIONS = {
    "wide": "wide (200,000 files, 19,607 directories, 5 levels)",
    "deep": "deep (a chain of 2,000 directories, 3 files each)",
    "usr": "usr (a copy of this machine's /usr: names, types, links, times)",
    "small": "small (100,000 directories of one file each: 100 of 1,000)",
    "flat": "flat (one directory of 50,000 directories of one file each)",
}


def log(msg):
    print(f"bench: {msg}", file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def output(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True, **kw).stdout


def usr_inodes():
    out = output(["df", "--output=iused", "/usr"]).split()
    return max(200000, int(out[-1]) * 2) if out[-1].isdigit() else 1000000


def tree_stamp(name):
    size, inodes, gen = TREES[name]
    stamp = {"name": name, "size": size, "generator": gen, "format": 1}
    if gen is not None:
        # Times are relative to the day of generation.
        stamp["day"] = datetime.date.today().isoformat()
    return stamp


def generate(gen, dest):
    out = output([sys.executable, os.path.join(HERE, "make_tree.py"), gen[0], dest] + gen[1:])
    return out.split()


def is_current(stamp_file, made, stamp):
    """True when what `made` names exists and was made with these parameters."""
    if not (os.path.exists(stamp_file) and os.path.exists(made)):
        return False
    with open(stamp_file) as f:
        return json.load(f) == stamp


def prepare_tree(work, name, mounts):
    """Makes the tree's image (or reuses it) and mounts it read-only; returns
    its path."""
    size, inodes, gen = TREES[name]
    img = os.path.join(work, name + ".img")
    mnt = os.path.join(work, name)
    stamp_file = os.path.join(work, name + ".stamp")
    stamp = tree_stamp(name)
    os.makedirs(mnt, exist_ok=True)
    if not is_current(stamp_file, img, stamp):
        log(f"making the {name} tree in {img}")
        if os.path.exists(stamp_file):
            os.remove(stamp_file)
        if os.path.exists(img):
            os.remove(img)
        run(["truncate", "-s", size, img])
        n = inodes if inodes is not None else usr_inodes()
        run(["mkfs.ext4", "-q", "-F", "-O", "^has_journal", "-m", "0", "-N", str(n), img])
        run(["mount", "-o", "loop", img, mnt])
        try:
            os.rmdir(os.path.join(mnt, "lost+found"))
            if gen is not None:
                made, recent = generate(gen, mnt)
                log(f"{name}: {made} files, {recent} of them modified lately")
            else:
                # The structure of /usr with its times, without the contents.
                run(["cp", "-a", "--attributes-only", "/usr/.", mnt])
        finally:
            run(["umount", mnt])
        with open(stamp_file, "w") as f:
            json.dump(stamp, f)
    run(["mount", "-o", "loop,ro", img, mnt])
    mounts.append(mnt)
    return mnt


def prepare_plain_tree(work, name):
    """Without root: the generated trees as plain directories, /usr itself."""
    size, inodes, gen = TREES[name]
    if gen is None:
        return "/usr"
    path = os.path.join(work, name + "-dir")
    stamp_file = path + ".stamp"
    stamp = tree_stamp(name)
    if not is_current(stamp_file, path, stamp):
        log(f"making the {name} tree in {path}")
        if os.path.isdir(path):
            shutil.rmtree(path)
        os.makedirs(path)
        generate(gen, path)
        with open(stamp_file, "w") as f:
            json.dump(stamp, f)
    return path


def disk_use(work):
    """What the images (sparse files) take on disk, in bytes, by tree."""
    use = {}
    for name in TREES:
        try:
            use[name] = os.stat(os.path.join(work, name + ".img")).st_blocks * 512
        except OSError:
            pass
    return use
