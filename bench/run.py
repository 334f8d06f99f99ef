#!/usr/bin/env python3
"""Runs the benchmarks and prints one table; saves it to bench/results.md.

  run.py --build BUILD_DIR [--work DIR] [--runs N] [--trees wide,deep,usr]

Trees: "wide" and "deep" (make_tree.py) and a copy of this machine's /usr
(names, types, links and times; empty contents).  Each lives in its own ext4
image under the work dir (default /tmp/vornax-bench), mounted read-only in a
private mount namespace for the run, so that it is a drive of its own: `vornax
7 a` walks exactly the tree, and every tool sees the same filesystem.  An
image is reused while its parameters (and, for generated trees, the day they
were generated on) are unchanged.  Without root the trees are plain
directories and the whole-program rows are left out.

Tools, each selecting the files modified within the last 7 local calendar
days: the floor (floor_walk), GNU find, bfs, fd, vornax's walk in-process
(walk_bench) and the whole vornax program in a pseudo-terminal (pty_drive).
Wall times are hyperfine medians (warm cache: one warm-up run); user+sys is
hyperfine's mean; max RSS comes from /usr/bin/time -v.  For the program,
the wall is the time until the browse screen is on the terminal, and a second
row gives it less the program's own fixed waits (the notice's animation and
the list-full alert's tone).
"""
import argparse
import datetime
import json
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DAYS = 7
# The program's own fixed waits: the notice's growing box (90, 40 and 50 ms)
# and the list-full alert's tone.
NOTICE_WAITS_MS = 90 + 40 + 50
BEEP_MS = 250
LIST_LIMIT = 600
COLD_RUNS = 3
NS_MARK = "VORNAX_BENCH_NAMESPACE"

TREES = {
    # name: (image size, inodes, generator arguments or None for the /usr copy)
    "wide": ("1G", 300000, ["wide", "--seed", "1989"]),
    "deep": ("128M", 16384, ["deep", "--seed", "1989"]),
    "usr": ("8G", None, None),
}


def log(msg):
    print(f"bench: {msg}", file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def output(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True, **kw).stdout


# ---------------------------------------------------------------- trees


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


def prepare_tree(work, name, mounts):
    """Makes the tree (or reuses it) and mounts it read-only; returns its path."""
    size, inodes, gen = TREES[name]
    img = os.path.join(work, name + ".img")
    mnt = os.path.join(work, name)
    stamp_file = os.path.join(work, name + ".stamp")
    stamp = tree_stamp(name)
    os.makedirs(mnt, exist_ok=True)
    old = None
    if os.path.exists(stamp_file) and os.path.exists(img):
        with open(stamp_file) as f:
            old = json.load(f)
    if old != stamp:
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
                out = output([sys.executable, os.path.join(HERE, "make_tree.py"), gen[0], mnt] + gen[1:])
                log(f"{name}: {out.split()[0]} files, {out.split()[1]} of them within {DAYS} days")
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
    old = None
    if os.path.exists(stamp_file) and os.path.isdir(path):
        with open(stamp_file) as f:
            old = json.load(f)
    if old != stamp:
        log(f"making the {name} tree in {path}")
        if os.path.isdir(path):
            shutil.rmtree(path)
        os.makedirs(path)
        run([sys.executable, os.path.join(HERE, "make_tree.py"), gen[0], path] + gen[1:], stdout=subprocess.DEVNULL)
        with open(stamp_file, "w") as f:
            json.dump(stamp, f)
    return path


# ---------------------------------------------------------------- tools


def cutoff_date():
    # age < DAYS whole local days: modified after local midnight of
    # today - (DAYS - 1).
    return (datetime.date.today() - datetime.timedelta(days=DAYS - 1)).isoformat()


def tool_commands(build, tree, vornax):
    day = cutoff_date()
    fd = shutil.which("fdfind") or shutil.which("fd")
    tools = [
        ("floor", [f"{build}/bench/floor_walk", tree, str(DAYS)], "count"),
        ("GNU find", ["find", tree, "-xdev", "-not", "-type", "d", "-newermt", day], "lines"),
    ]
    if shutil.which("bfs"):
        tools.append(("bfs", ["bfs", tree, "-xdev", "-not", "-type", "d", "-newermt", day], "lines"))
    if fd:
        # fd takes the point in time as local "YYYY-MM-DD HH:MM:SS"; every
        # kind of entry it can name but directories (it has no type for
        # device files, which the trees do not hold).
        tools.append(("fd", [fd, "--unrestricted", "--one-file-system", "--changed-within", f"{day} 00:00:00",
                             "--type", "f", "--type", "l", "--type", "s", "--type", "p",
                             "--print0", ".", tree], "nul"))
    # vornax's walk without the directory read-ahead, and with it (the
    # default: as many threads as the machine has cores).
    tools.append(("vornax walk", ["env", "VORNAX_READAHEAD=0", f"{build}/bench/walk_bench", tree, str(DAYS)], "count"))
    tools.append(("vornax walk (read-ahead)", [f"{build}/bench/walk_bench", tree, str(DAYS)], "count"))
    return tools


def count_matches(cmd, kind):
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if res.returncode != 0:
        log(f"{cmd[0]} ended with {res.returncode}: {res.stderr.decode(errors='replace').strip()[:300]}")
    if kind == "count":
        return int(res.stdout.split()[0]) if res.stdout.split() else None
    if kind == "nul":
        return res.stdout.count(b"\0")
    return res.stdout.count(b"\n")


def hyperfine(cmd, runs, cwd=None, cold=False):
    """Wall median and user+sys of cmd: after one warm-up run, or (cold) with
    the kernel's caches dropped before every run."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    prime = (["--prepare", f"sh -c 'sync; echo 3 > {DROP_CACHES}'"] if cold else ["--warmup", "1"])
    try:
        run(["hyperfine", "-N"] + prime + ["--runs", str(runs), "--style", "none",
             "--export-json", out, shlex.join(cmd)], stdout=subprocess.DEVNULL, cwd=cwd)
        with open(out) as f:
            r = json.load(f)["results"][0]
        return {"median_ms": r["median"] * 1e3, "user_sys_ms": (r["user"] + r["system"]) * 1e3,
                "min_ms": r["min"] * 1e3, "max_ms": r["max"] * 1e3}
    finally:
        os.remove(out)


DROP_CACHES = "/proc/sys/vm/drop_caches"
COLD_TOOLS = ("floor", "fd", "vornax walk", "vornax walk (read-ahead)")


def can_drop_caches():
    return os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK)


def runs_for(tree, runs):
    """The deep chain's runs take some 50 ms: three times as many of them
    steady its medians at little cost."""
    return runs * 3 if tree == "deep" else runs


def max_rss_kb(cmd, cwd=None, tries=3):
    values = []
    for _ in range(tries):
        res = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, cwd=cwd, check=False)
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", res.stderr)
        if m:
            values.append(int(m.group(1)))
    return statistics.median(values) if values else None


def parse_report(line):
    return {k: float(v) for k, v in (kv.split("=", 1) for kv in line.split())}


def program(build, vornax, tree, runs, keys=False):
    """The whole program in a pseudo-terminal; one report per run."""
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as f:
        report = f.name
    try:
        drive = [f"{build}/bench/pty_drive", "--timeout", "120", "--cwd", tree, "--report", report] + (["--keys"] if keys else [])
        cmd = drive + [vornax, str(DAYS), "a"]
        if keys:
            run(cmd, stdout=subprocess.DEVNULL)
            with open(report) as f:
                return parse_report(f.read().splitlines()[-1])
        hf = hyperfine(cmd, runs)
        with open(report) as f:
            reps = [parse_report(l) for l in f.read().splitlines()][-runs:]
    finally:
        os.remove(report)
    if not reps or any(r["browse_ms"] < 0 or r["exit"] != 0 for r in reps):
        return {"error": "the browse screen did not appear", "reports": reps}
    alert = any(r["alert_ms"] >= 0 for r in reps)
    working = [r["browse_ms"] - NOTICE_WAITS_MS - (BEEP_MS if r["alert_ms"] >= 0 else 0) for r in reps]
    return {
        "median_ms": statistics.median(r["browse_ms"] for r in reps),
        "working_ms": statistics.median(working),
        "user_sys_ms": statistics.mean(r["user_ms"] + r["sys_ms"] for r in reps),
        "max_rss_kb": statistics.median(r["maxrss_kb"] for r in reps),
        "items": int(reps[-1]["items"]),
        "alert": alert,
        "exit_wall_ms": hf["median_ms"],
        "bursts": [r["bursts"] for r in reps],
        "flush_rate": [r["flush_rate"] for r in reps],
        "walk_ms": [r["walk_ms"] for r in reps],
    }


# ---------------------------------------------------------------- table


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return f"nproc {os.cpu_count()}, CPU {cpu}, kernel {platform.release()}, load average {load:.1f} at the end"


def revision():
    """The commit measured, and whether the program's sources had local changes."""
    try:
        rev = output(["git", "-C", HERE, "rev-parse", "--short", "HEAD"]).strip()
        dirty = output(["git", "-C", HERE, "status", "--porcelain", "--", "../finder", "../platform", "../toolkit",
                        "../util"]).strip()
        return rev + (" with local changes" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def fmt_ms(v):
    return "-" if v is None else (f"{v:.1f} ms" if v < 100 else f"{v:.0f} ms")


def fmt_kb(v):
    return "-" if v is None else f"{v / 1024:.1f} MB"


TABLE_HEAD = ["tool", "tree", "matches", "wall median", "user+sys", "max RSS", "x floor"]


def table(rows, head=TABLE_HEAD):
    body = [head, ["---"] * len(head)] + rows
    widths = [max(len(r[i]) for r in body if r[0] != "---") for i in range(len(head))]
    lines = []
    for r in body:
        if r[0] == "---":
            lines.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        else:
            lines.append("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    return "\n".join(lines)


def targets(raw, keys):
    """The goals vornax is measured against, each met or missed."""
    out = []

    def check(text, ok):
        out.append(f"{'met' if ok else 'MISSED'}: {text}")

    trees = sorted({k.split(" / ")[1] for k in raw})
    for t in trees:
        floor = raw.get(f"floor / {t}", {}).get("median_ms")
        walk = raw.get(f"vornax walk / {t}", {}).get("median_ms")
        ahead = raw.get(f"vornax walk (read-ahead) / {t}", {}).get("median_ms")
        fd_ms = raw.get(f"fd / {t}", {}).get("median_ms")
        if ahead is not None and fd_ms is not None and t in ("wide", "usr"):
            check(f"{t}: vornax walk (read-ahead) at most half of fd's time ({ahead / fd_ms:.2f} x fd)",
                  ahead <= 0.5 * fd_ms)
        if ahead is not None and floor is not None and t == "deep":
            check(f"deep: vornax walk (read-ahead) within 1.1 x the floor ({ahead / floor:.2f})", ahead <= 1.1 * floor)
        if floor is None or walk is None:
            continue
        check(f"{t}: vornax walk at most 1.1 x the floor ({walk / floor:.2f})", walk <= 1.1 * floor)
        find = raw.get(f"GNU find / {t}", {}).get("median_ms")
        if find is not None:
            check(f"{t}: vornax walk ahead of GNU find ({walk:.0f} vs {find:.0f} ms)", walk < find)
        bfs = raw.get(f"bfs / {t}", {}).get("median_ms")
        if bfs is not None:
            check(f"{t}: vornax walk level with bfs, within 10 % ({walk / bfs:.2f} x bfs)", walk <= 1.1 * bfs)
        prog = raw.get(f"vornax program / {t}", {})
        if "working_ms" in prog and t in ("wide", "usr"):
            check(f"{t}: whole program within 1.2 x the floor ({prog['median_ms'] / floor:.2f} as measured, "
                  f"{prog['working_ms'] / floor:.2f} less its fixed waits)", prog["working_ms"] <= 1.2 * floor)
    rss = [(k, v.get("max_rss_kb")) for k, v in raw.items() if k.startswith("vornax") and v.get("max_rss_kb")]
    if rss:
        worst = max(rss, key=lambda kv: kv[1])
        check(f"vornax max RSS under 8 MB (largest {worst[1] / 1024:.1f} MB, {worst[0]})", worst[1] < 8 * 1024)
    rates = [r for v in raw.values() for r in v.get("flush_rate", [])]
    if rates:
        check(f"progress drawn at most 30 times a second (at most {max(rates):.1f})", max(rates) <= 30.5)
    if keys:
        check(f"Down under 300 bytes ({int(keys['down_bytes'])})", keys["down_bytes"] < 300)
        check(f"PgDn under 2,000 bytes ({int(keys['pgdn_bytes'])})", keys["pgdn_bytes"] < 2000)
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--work", default="/tmp/vornax-bench")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--trees", default="wide,deep,usr")
    p.add_argument("--results", default=os.path.join(HERE, "results.md"))
    args = p.parse_args()
    build = os.path.abspath(args.build)
    vornax = os.path.join(build, "finder", "vornax")

    # Root runs in a private mount namespace, where the trees are mounted.
    if os.geteuid() == 0 and NS_MARK not in os.environ and shutil.which("unshare"):
        env = dict(os.environ, **{NS_MARK: "1"})
        os.execvpe("unshare", ["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv, env)
    own_drives = NS_MARK in os.environ

    os.makedirs(args.work, exist_ok=True)
    mounts = []
    rows, notes, raw = [], [], {}
    cold_rows = []
    bytes_line = None
    kb = None
    try:
        trees = []
        for name in args.trees.split(","):
            path = prepare_tree(args.work, name, mounts) if own_drives else prepare_plain_tree(args.work, name)
            trees.append((name, path))
        if not own_drives:
            notes.append("Not run as root: the trees are plain directories, not drives of their own, so "
                         "the whole program (which walks the whole drive) was not measured.")
        have_program = own_drives and os.access(vornax, os.X_OK)
        if own_drives and not have_program:
            notes.append(f"{vornax} is not built: the whole-program rows are left out.")

        for name, tree in trees:
            floor = None
            floor_matches = None
            for tool, cmd, kind in tool_commands(build, tree, vornax):
                log(f"{name}: {tool}")
                matches = count_matches(cmd, kind)
                try:
                    hf = hyperfine(cmd, runs_for(name, args.runs))
                except subprocess.CalledProcessError:
                    rows.append([tool, name, f"{matches}", "failed", "-", "-", "-"])
                    continue
                rss = max_rss_kb(cmd)
                if tool == "floor":
                    floor, floor_matches = hf["median_ms"], matches
                raw[f"{tool} / {name}"] = dict(hf, max_rss_kb=rss, matches=matches)
                agree = "" if matches == floor_matches else f" (differs from the floor's {floor_matches})"
                rows.append([tool, name, f"{matches}{agree}", fmt_ms(hf["median_ms"]), fmt_ms(hf["user_sys_ms"]),
                             fmt_kb(rss), f"{hf['median_ms'] / floor:.2f}"])
            if can_drop_caches() and name != "deep":
                for tool, cmd, kind in tool_commands(build, tree, vornax):
                    if tool not in COLD_TOOLS:
                        continue
                    log(f"{name}: {tool}, cold cache")
                    try:
                        hf = hyperfine(cmd, COLD_RUNS, cold=True)
                    except subprocess.CalledProcessError:
                        continue
                    raw[f"{tool} / {name} / cold"] = hf
                    cold_rows.append([tool, name, fmt_ms(hf["median_ms"]), fmt_ms(hf["user_sys_ms"])])
            if have_program:
                log(f"{name}: vornax program")
                pr = program(build, vornax, tree, args.runs)
                raw[f"vornax program / {name}"] = pr
                if "error" in pr:
                    rows.append(["vornax program", name, "-", pr["error"], "-", "-", "-"])
                else:
                    expect = min(floor_matches, LIST_LIMIT) if floor_matches is not None else None
                    m = f"{pr['items']}"
                    if pr["alert"]:
                        m += " kept (list full)"
                    if pr["items"] != expect:
                        m += f" (differs: the floor's {floor_matches} keep {expect})"
                    rows.append(["vornax program", name, m, fmt_ms(pr["median_ms"]),
                                 fmt_ms(pr["user_sys_ms"]), fmt_kb(pr["max_rss_kb"]),
                                 f"{pr['median_ms'] / floor:.2f}"])
                    rows.append(["vornax program less waits *", name, "", fmt_ms(pr["working_ms"]), "", "",
                                 f"{pr['working_ms'] / floor:.2f}"])
                    notes.append(f"{name}: the program from start to exit after Esc: {fmt_ms(pr['exit_wall_ms'])} "
                                 f"(hyperfine median); screen flushes until the walk ended: "
                                 f"{int(statistics.median(pr['bursts']))} in {fmt_ms(statistics.median(pr['walk_ms']))} "
                                 f"(at most {max(pr['flush_rate']):.1f} a second, by the median interval).")
        if have_program and any(n == "wide" for n, _ in trees):
            wide = dict(trees)["wide"]
            log("wide: terminal bytes for Down and PgDn")
            kb = program(build, vornax, wide, 1, keys=True)
            bytes_line = (f"Terminal bytes in the browse screen (wide tree): Down {int(kb['down_bytes'])}, "
                          f"PgDn {int(kb['pgdn_bytes'])}.")
    finally:
        for m in reversed(mounts):
            subprocess.run(["umount", m], check=False)

    if any(r[0].startswith("vornax program less") for r in rows):
        notes.append(f"* The time to the browse screen less the program's own fixed waits: the notice's growing box "
                     f"({NOTICE_WAITS_MS} ms) and, where the list was full, the list-full alert's {BEEP_MS} ms tone "
                     f"(the alert then waits for a key, which the driver gives at once).")
    if bytes_line:
        notes.append(bytes_line)
    notes += targets(raw, bytes_line is not None and kb)
    for name, _ in trees:
        cold = {t: raw.get(f"{t} / {name} / cold", {}).get("median_ms") for t in COLD_TOOLS}
        if cold["vornax walk (read-ahead)"] is not None and cold["fd"] is not None:
            notes.append(f"cold cache, {name}: vornax walk (read-ahead) {fmt_ms(cold['vornax walk (read-ahead)'])}, "
                         f"fd {fmt_ms(cold['fd'])}, vornax walk {fmt_ms(cold['vornax walk'])}, "
                         f"floor {fmt_ms(cold['floor'])}")

    when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    text = table(rows)
    if cold_rows:
        text += ("\n\nCold cache (the kernel's caches dropped before each of " + str(COLD_RUNS) +
                 " runs; the images live on this machine's disk):\n\n" +
                 table(cold_rows, ["tool", "tree", "wall median", "user+sys"]))
    print(text)
    for n in notes:
        print("- " + n)
    with open(args.results, "w") as f:
        f.write(f"# Benchmark results\n\n{when}; {machine()}; vornax at {revision()}.\n\n")
        f.write(f"Files (every entry that is not a directory) modified within the last {DAYS} local calendar "
                f"days; warm cache (one warm-up run), {args.runs} timed runs each ({runs_for('deep', args.runs)} on deep); wall = hyperfine median, "
                f"user+sys = mean, max RSS = /usr/bin/time -v (median of 3). The program rows time the whole "
                f"`vornax {DAYS} a` in an 80 x 25 pseudo-terminal from start until the browse screen is on the "
                f"terminal, and give vornax's own user+sys and max RSS (wait4). The floor is one thread; fd and "
                f"vornax's directory read-ahead use several, so their user+sys exceeds their wall. Trees: wide "
                f"(200,000 files, 19,607 directories, 5 levels), deep (a chain of 2,000 directories, 3 files "
                f"each), usr (a copy of this machine's /usr: names, types, links, times), each its own ext4 "
                f"image.\n\n")
        f.write(text + "\n\n")
        for n in notes:
            f.write("- " + n + "\n")
        f.write("\n<details><summary>raw</summary>\n\n```json\n" + json.dumps(raw, indent=1) + "\n```\n</details>\n")
    log(f"saved {args.results}")


if __name__ == "__main__":
    main()
