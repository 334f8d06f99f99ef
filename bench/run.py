#!/usr/bin/env python3
"""Runs the benchmarks and prints the tables; saves them to bench/results.md.

  run.py --build BUILD_DIR [--work DIR] [--runs N] [--trees wide,deep,usr,small]
         [--tools LIST] [--quick] [--cpus 0,1]

Trees (trees.py): "wide", "deep" and "small" (make_tree.py) and a copy of
this machine's /usr, each in its own ext4 image under the work dir (default
/tmp/vornax-bench), mounted read-only in a private mount namespace for the
run, so that it is a drive of its own: `vornax 7 a` walks exactly the tree.

Tools, each selecting the files modified within the last 7 local calendar
days: the floor (floor_walk, one thread), the parallel floor (floor_parallel,
as many threads as the read-ahead), GNU find, bfs, fd, vornax's walk
in-process without and with the read-ahead (walk_bench) and the whole vornax
program in a pseudo-terminal (pty_drive).  Beside the floors stands the
ideal: the floor's time divided by the read-ahead's thread count.  Wall times
are hyperfine medians (warm cache: one warm-up run a round), each tool's
runs of a tree taken in rounds of about three runs (at least three rounds)
with the tools in turn; user+sys is hyperfine's
mean; max RSS comes from /usr/bin/time -v.  A second table runs the floors
and both walks under `taskset -c 0,1` (two CPUs; --cpus picks another two);
as root a third drops the caches before every run (cold cache).

--tools picks what runs besides the floors (which every ratio needs): find,
bfs, fd, walk, read-ahead, program, two-cpus, cold.  --quick: 3 runs each and
no cold-cache table.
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

from goals import targets
from trees import DESCRIPTIONS, TREES, disk_use, log, output, prepare_plain_tree, prepare_tree, run

HERE = os.path.dirname(os.path.abspath(__file__))
DAYS = 7
# The program's own fixed waits: the notice's growing box (90, 40 and 50 ms)
# and the list-full alert's tone.
NOTICE_WAITS_MS = 90 + 40 + 50
BEEP_MS = 250
LIST_LIMIT = 600
COLD_RUNS = 3
# A tree's timed runs of each tool are taken in turn with the others, in at
# least ROUNDS rounds of about RUN_A_ROUND runs each.
ROUNDS = 3
RUN_A_ROUND = 3
NS_MARK = "VORNAX_BENCH_NAMESPACE"
TWO_CPUS = ["taskset", "-c", "0,1"]  # --cpus picks two others
ALL_TOOLS = ("find", "bfs", "fd", "walk", "read-ahead", "program", "two-cpus", "cold")
REVIEW = os.path.join(HERE, "readahead_review.md")


# ---------------------------------------------------------------- tools


def cutoff_date():
    # age < DAYS whole local days: modified after local midnight of
    # today - (DAYS - 1).
    return (datetime.date.today() - datetime.timedelta(days=DAYS - 1)).isoformat()


def tool_commands(build, tree, threads, wanted):
    """(key, label, command, how its output counts matches), in table order."""
    day = cutoff_date()
    fd = shutil.which("fdfind") or shutil.which("fd")
    tools = [
        ("floor", "floor", [f"{build}/bench/floor_walk", tree, str(DAYS)], "count"),
        ("parallel floor", f"parallel floor, {threads} threads",
         [f"{build}/bench/floor_parallel", "-j", str(threads), tree, str(DAYS)], "count"),
    ]
    if "find" in wanted:
        tools.append(("GNU find", "GNU find", ["find", tree, "-xdev", "-not", "-type", "d", "-newermt", day], "lines"))
    if "bfs" in wanted and shutil.which("bfs"):
        tools.append(("bfs", "bfs", ["bfs", tree, "-xdev", "-not", "-type", "d", "-newermt", day], "lines"))
    if "fd" in wanted and fd:
        # fd takes the point in time as local "YYYY-MM-DD HH:MM:SS"; every
        # kind of entry it can name but directories (it has no type for
        # device files, which the trees do not hold).
        tools.append(("fd", "fd", [fd, "--unrestricted", "--one-file-system", "--changed-within", f"{day} 00:00:00",
                                   "--type", "f", "--type", "l", "--type", "s", "--type", "p",
                                   "--print0", ".", tree], "nul"))
    # vornax's walk without the directory read-ahead, and with it (the
    # default: as many threads as the process may use CPUs).
    if "walk" in wanted:
        tools.append(("vornax walk", "vornax walk",
                      [f"{build}/bench/walk_bench", "--plain", tree, str(DAYS)], "count"))
    if "read-ahead" in wanted:
        tools.append(("vornax walk (read-ahead)", "vornax walk (read-ahead)",
                      [f"{build}/bench/walk_bench", tree, str(DAYS)], "count"))
    return tools


def read_ahead_threads(build, prefix=()):
    """The read-ahead's thread count (the walk's own included), as walk_bench
    reports it; None if it does not say."""
    with tempfile.TemporaryDirectory() as empty:
        res = subprocess.run(list(prefix) + [f"{build}/bench/walk_bench", empty, str(DAYS)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    m = re.search(r"read-ahead threads: (\d+)", res.stderr)
    return int(m.group(1)) if m else None


def floor_threads(build, prefix=()):
    """The parallel floor's own count of usable CPUs."""
    with tempfile.TemporaryDirectory() as empty:
        res = subprocess.run(list(prefix) + [f"{build}/bench/floor_parallel", empty],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    m = re.search(r"(\d+) threads", res.stderr)
    return int(m.group(1)) if m else 1


# ---------------------------------------------------------------- measuring


def count_matches(cmd, kind):
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if res.returncode != 0:
        log(f"{cmd[0]} ended with {res.returncode}: {res.stderr.decode(errors='replace').strip()[:300]}")
    if kind == "count":
        return int(res.stdout.split()[0]) if res.stdout.split() else None
    if kind == "nul":
        return res.stdout.count(b"\0")
    return res.stdout.count(b"\n")


DROP_CACHES = "/proc/sys/vm/drop_caches"
COLD_TOOLS = ("floor", "parallel floor", "fd", "vornax walk", "vornax walk (read-ahead)")


def hyperfine(cmd, runs, cwd=None, cold=False, under=()):
    """Wall median and user+sys of cmd: after one warm-up run, or (cold) with
    the kernel's caches dropped before every run.  under: a command that runs
    hyperfine itself (taskset), so that what it sets holds for every run
    without its own start-up in the times."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    prime = (["--prepare", f"sh -c 'sync; echo 3 > {DROP_CACHES}'"] if cold else ["--warmup", "1"])
    try:
        run(list(under) + ["hyperfine", "-N"] + prime + ["--runs", str(runs), "--style", "none",
             "--export-json", out, shlex.join(cmd)], stdout=subprocess.DEVNULL, cwd=cwd)
        with open(out) as f:
            r = json.load(f)["results"][0]
        return {"median_ms": r["median"] * 1e3, "user_sys_ms": (r["user"] + r["system"]) * 1e3,
                "min_ms": r["min"] * 1e3, "max_ms": r["max"] * 1e3, "times_ms": [t * 1e3 for t in r["times"]]}
    finally:
        os.remove(out)


def rounds_for(runs):
    """Short runs in more rounds: a block of ten 30 ms runs is over in a third
    of a second, and one such block of the floor caught by a burst of load
    moved deep's ratios by a tenth.  Measured six times over, three times, the
    deep chain's one-thread ratio had a standard deviation of 0.005-0.012 in
    ten rounds of three runs, and of 0.015-0.14 in three rounds of ten."""
    return max(ROUNDS, runs // RUN_A_ROUND)


def in_rounds(cmds, runs, under=()):
    """Each command's runs taken in rounds (rounds_for), the commands in turn
    in each (one warm-up run a round): on a shared machine the load drifts
    over minutes, and so falls on every command alike instead of on
    whichever ran last.  cmds: (key, command) pairs.  Returns per key the
    hyperfine figures over all its runs (median of all, mean user+sys), or
    None when a run failed."""
    rounds = rounds_for(runs)
    base, extra = divmod(runs, rounds)
    parts = {key: [] for key, _ in cmds}
    failed = set()
    for n in [base + (1 if i < extra else 0) for i in range(rounds)]:
        if n == 0:
            continue
        for key, cmd in cmds:
            if key in failed:
                continue
            try:
                parts[key].append(hyperfine(cmd, n, under=under))
            except subprocess.CalledProcessError:
                failed.add(key)
    out = {}
    for key, ps in parts.items():
        if key in failed or not ps:
            out[key] = None
            continue
        times = [t for p in ps for t in p["times_ms"]]
        out[key] = {"median_ms": statistics.median(times),
                    "user_sys_ms": sum(p["user_sys_ms"] * len(p["times_ms"]) for p in ps) / len(times),
                    "min_ms": min(times), "max_ms": max(times)}
    return out


def can_drop_caches():
    return os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK)


def on_a_virtual_machine():
    try:
        with open("/proc/cpuinfo") as f:
            return any(line.startswith("flags") and " hypervisor" in line for line in f)
    except OSError:
        return False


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


# ---------------------------------------------------------------- tables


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
    return f"nproc {os.cpu_count()}, CPU {cpu}, kernel {platform.release()}"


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


def fmt_x(v, base):
    return "-" if v is None or not base else f"{v / base:.2f}"


TABLE_HEAD = ["tool", "tree", "matches", "wall median", "user+sys", "max RSS", "x floor", "x parallel floor",
              "x ideal"]
TWO_HEAD = ["tool (taskset -c 0,1)", "tree", "matches", "wall median", "user+sys", "x walk's wall", "x walk's CPU"]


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


def ratio_cells(ms, floor, par, ideal):
    return [fmt_x(ms, floor), fmt_x(ms, par), fmt_x(ms, ideal)]


# ---------------------------------------------------------------- the run


def measure_tree(build, name, tree, threads, wanted, runs, raw, rows):
    """The warm-cache rows of one tree; returns the floor's match count."""
    measured = []
    floor_matches = None
    tools = tool_commands(build, tree, threads, wanted)
    counted = {key: count_matches(cmd, kind) for key, _, cmd, kind in tools}
    log(f"{name}: {', '.join(label for _, label, _, _ in tools)} in {rounds_for(runs_for(name, runs))} rounds")
    timed = in_rounds([(key, cmd) for key, _, cmd, _ in tools], runs_for(name, runs))
    for key, label, cmd, kind in tools:
        matches = counted[key]
        hf = timed[key]
        if hf is None:
            rows.append([label, name, f"{matches}", "failed"] + ["-"] * 5)
            continue
        if key == "floor":
            floor_matches = matches
        raw[f"{key} / {name}"] = dict(hf, max_rss_kb=max_rss_kb(cmd), matches=matches)
        measured.append((key, label, matches))
    floor = raw.get(f"floor / {name}", {}).get("median_ms")
    par = raw.get(f"parallel floor / {name}", {}).get("median_ms")
    ideal = floor / threads if floor and threads else None
    for key, label, matches in measured:
        r = raw[f"{key} / {name}"]
        agree = "" if matches == floor_matches else f" (differs from the floor's {floor_matches})"
        rows.append([label, name, f"{matches}{agree}", fmt_ms(r["median_ms"]), fmt_ms(r["user_sys_ms"]),
                     fmt_kb(r["max_rss_kb"])] + ratio_cells(r["median_ms"], floor, par, ideal))
        if key == "parallel floor" and ideal is not None:
            rows.append([f"ideal: floor / {threads} (derived)", name, "", fmt_ms(ideal), "", ""] +
                        ratio_cells(ideal, floor, par, ideal))
    return floor_matches


def measure_program(build, vornax, name, tree, runs, floor_matches, threads, raw, rows, notes):
    log(f"{name}: vornax program")
    pr = program(build, vornax, tree, runs)
    raw[f"vornax program / {name}"] = pr
    if "error" in pr:
        rows.append(["vornax program", name, "-", pr["error"]] + ["-"] * 5)
        return
    floor = raw.get(f"floor / {name}", {}).get("median_ms")
    par = raw.get(f"parallel floor / {name}", {}).get("median_ms")
    ideal = floor / threads if floor and threads else None
    expect = min(floor_matches, LIST_LIMIT) if floor_matches is not None else None
    m = f"{pr['items']}"
    if pr["alert"]:
        m += " kept (list full)"
    if pr["items"] != expect:
        m += f" (differs: the floor's {floor_matches} keep {expect})"
    rows.append(["vornax program", name, m, fmt_ms(pr["median_ms"]), fmt_ms(pr["user_sys_ms"]),
                 fmt_kb(pr["max_rss_kb"])] + ratio_cells(pr["median_ms"], floor, par, ideal))
    rows.append(["vornax program less waits (derived) *", name, "", fmt_ms(pr["working_ms"]), "", ""] +
                ratio_cells(pr["working_ms"], floor, par, ideal))
    notes.append(f"{name}: the program from start to exit after Esc: {fmt_ms(pr['exit_wall_ms'])} "
                 f"(hyperfine median); screen flushes until the walk ended: "
                 f"{int(statistics.median(pr['bursts']))} in {fmt_ms(statistics.median(pr['walk_ms']))} "
                 f"(at most {max(pr['flush_rate']):.1f} a second, by the median interval).")


def measure_two_cpus(build, name, tree, threads, runs, wanted, raw, rows):
    """The floors and both walks with the process held to CPUs 0 and 1."""
    tools = [t for t in tool_commands(build, tree, threads, wanted)
             if t[0] in ("floor", "parallel floor", "vornax walk", "vornax walk (read-ahead)")]
    log(f"{name}: {', '.join(label for _, label, _, _ in tools)}, {shlex.join(TWO_CPUS)}, "
        f"in {rounds_for(runs_for(name, runs))} rounds")
    counted = {key: count_matches(TWO_CPUS + cmd, kind) for key, _, cmd, kind in tools}
    timed = in_rounds([(key, cmd) for key, _, cmd, _ in tools], runs_for(name, runs), under=TWO_CPUS)
    for key, _, _, _ in tools:
        if timed[key] is not None:
            raw[f"{key} / {name} / 2 CPUs"] = dict(timed[key], matches=counted[key])
    walk = raw.get(f"vornax walk / {name} / 2 CPUs", {})
    for key, label, _, _ in tools:
        r = raw.get(f"{key} / {name} / 2 CPUs")
        if r is not None:
            rows.append([label, name, f"{r['matches']}", fmt_ms(r["median_ms"]), fmt_ms(r["user_sys_ms"]),
                         fmt_x(r["median_ms"], walk.get("median_ms")), fmt_x(r["user_sys_ms"], walk.get("user_sys_ms"))])


def measure_cold(build, name, tree, threads, wanted, raw, rows):
    for key, label, cmd, kind in tool_commands(build, tree, threads, wanted):
        if key not in COLD_TOOLS:
            continue
        log(f"{name}: {label}, cold cache")
        try:
            hf = hyperfine(cmd, COLD_RUNS, cold=True)
        except subprocess.CalledProcessError:
            continue
        raw[f"{key} / {name} / cold"] = hf
        rows.append([label, name, fmt_ms(hf["median_ms"]), fmt_ms(hf["user_sys_ms"])])


def cold_heading():
    where = ("this virtual machine's page cache: the host below it may still hold the images' pages in its own "
             "cache, so a cold run need not reach the physical disk" if on_a_virtual_machine() else
             "the page cache; the images live on this machine's disk")
    return (f"Cold cache (echo 3 > {DROP_CACHES} before each of {COLD_RUNS} runs: the tree's image file's pages "
            f"and its inodes and directory entries dropped from {where}):")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--work", default="/tmp/vornax-bench")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--trees", default="wide,deep,usr,small")
    p.add_argument("--tools", default=",".join(ALL_TOOLS))
    p.add_argument("--quick", action="store_true", help="3 runs each, no cold-cache table")
    p.add_argument("--cpus", default="0,1", help="the two CPUs of the two-CPU table (taskset -c)")
    p.add_argument("--results", default=os.path.join(HERE, "results.md"))
    args = p.parse_args()
    build = os.path.abspath(args.build)
    vornax = os.path.join(build, "finder", "vornax")
    wanted = set(args.tools.split(","))
    unknown = wanted - set(ALL_TOOLS)
    names = args.trees.split(",")
    if unknown or any(n not in TREES for n in names):
        sys.exit(f"run.py: tools are {', '.join(ALL_TOOLS)}; trees are {', '.join(TREES)}")
    if args.quick:
        args.runs = 3
        wanted.discard("cold")
    two_set = {int(c) for c in args.cpus.split(",") if c.isdigit()}
    if len(two_set) != 2:
        sys.exit("run.py: --cpus takes two CPU numbers, e.g. 0,1")
    TWO_CPUS[2] = args.cpus

    # Root runs in a private mount namespace, where the trees are mounted.
    if os.geteuid() == 0 and NS_MARK not in os.environ and shutil.which("unshare"):
        env = dict(os.environ, **{NS_MARK: "1"})
        os.execvpe("unshare", ["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv, env)
    own_drives = NS_MARK in os.environ

    began = time.monotonic()
    load_before = os.getloadavg()[0]
    threads = read_ahead_threads(build)
    own_count = floor_threads(build)
    if not threads or threads < 2:
        threads = own_count
    os.makedirs(args.work, exist_ok=True)
    mounts = []
    rows, two_rows, cold_rows, notes, raw = [], [], [], [], {}
    bytes_line = None
    kb = None
    try:
        trees = []
        for name in names:
            path = prepare_tree(args.work, name, mounts) if own_drives else prepare_plain_tree(args.work, name)
            trees.append((name, path))
        if not own_drives:
            notes.append("Not run as root: the trees are plain directories, not drives of their own, so "
                         "the whole program (which walks the whole drive) was not measured.")
        have_program = own_drives and os.access(vornax, os.X_OK) and "program" in wanted
        if own_drives and not os.access(vornax, os.X_OK):
            notes.append(f"{vornax} is not built: the whole-program rows are left out.")
        two_cpus = "two-cpus" in wanted and two_set <= os.sched_getaffinity(0)
        if two_cpus:
            # The read-ahead may stay off on two CPUs; the parallel floor
            # then runs with the two it counts.
            two_ahead = read_ahead_threads(build, TWO_CPUS)
            two_threads = two_ahead if two_ahead and two_ahead >= 2 else floor_threads(build, TWO_CPUS)
            ahead = (f"reads with {two_ahead} threads" if two_ahead and two_ahead >= 2
                     else "is off (the walk reads alone)")
            notes.append(f"Under taskset -c {args.cpus} the read-ahead {ahead}; "
                         f"the parallel floor ran with {two_threads}.")

        for name, tree in trees:
            floor_matches = measure_tree(build, name, tree, threads, wanted, args.runs, raw, rows)
            if have_program:
                measure_program(build, vornax, name, tree, args.runs, floor_matches, threads, raw, rows, notes)
            if two_cpus:
                measure_two_cpus(build, name, tree, two_threads, args.runs, wanted, raw, two_rows)
            if "cold" in wanted and can_drop_caches() and name != "deep":
                measure_cold(build, name, tree, threads, wanted, raw, cold_rows)
        if have_program and any(n == "wide" for n, _ in trees):
            log("wide: terminal bytes for Down and PgDn")
            kb = program(build, vornax, dict(trees)["wide"], 1, keys=True)
            bytes_line = (f"Terminal bytes in the browse screen (wide tree): Down {int(kb['down_bytes'])}, "
                          f"PgDn {int(kb['pgdn_bytes'])}.")
    finally:
        for m in reversed(mounts):
            subprocess.run(["umount", m], check=False)

    if own_count != threads:
        notes.append(f"The read-ahead reads with {threads} threads, the parallel floor would count {own_count} "
                     f"usable CPUs: it ran with {threads}.")
    if any("less waits" in r[0] for r in rows):
        notes.append(f"* Derived, not measured: the time to the browse screen less the program's own fixed waits, "
                     f"the notice's growing box ({NOTICE_WAITS_MS} ms) and, where the list was full, the list-full "
                     f"alert's {BEEP_MS} ms tone (the alert then waits for a key, which the driver gives at once). "
                     f"No goal judges it.")
    if bytes_line:
        notes.append(bytes_line)
    goals = targets(raw, bytes_line is not None and kb, [n for n, _ in trees], threads)

    minutes = (time.monotonic() - began) / 60
    load_after = os.getloadavg()[0]
    when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    text = table(rows)
    if two_rows:
        text += (f"\n\nTwo CPUs (hyperfine run under `taskset -c {args.cpus}`, so every command runs on those two "
                 f"without taskset's own start-up in its times; ratios against the plain walk's "
                 f"wall and user+sys; other work on those CPUs slows these rows most):\n\n" +
                 table(two_rows, [f"tool (taskset -c {args.cpus})"] + TWO_HEAD[1:]))
    if cold_rows:
        text += "\n\n" + cold_heading() + "\n\n" + table(cold_rows, ["tool", "tree", "wall median", "user+sys"])
    print(text)
    for n in notes + goals:
        print("- " + n)
    use = disk_use(args.work)
    images = ", ".join(f"{k} {v / 2**20:.0f} MB" for k, v in use.items())
    with open(args.results, "w") as f:
        f.write(f"# Benchmark results\n\n{when}; {machine()}; load average {load_before:.1f} before, "
                f"{load_after:.1f} after; vornax at {revision()}; the run took {minutes:.1f} minutes"
                f"{' (--quick)' if args.quick else ''}.\n\n")
        f.write(f"The machine is shared with other work, so medians move by 10-20 % from one run to the next. "
                f"Files (every entry that is not a directory) modified within the last {DAYS} local calendar "
                f"days; warm cache, {args.runs} timed runs each in {rounds_for(args.runs)} rounds "
                f"({runs_for('deep', args.runs)} on deep, in {rounds_for(runs_for('deep', args.runs))}), "
                f"every tool of a tree in turn in each (one warm-up run a round), so that the "
                f"machine's drift falls on all of them alike; wall = hyperfine median of all runs, user+sys = mean, max RSS = /usr/bin/time -v (median of 3). "
                f"The floor is one thread; the parallel floor, fd and vornax's directory read-ahead use several "
                f"({threads} here), so their user+sys exceeds their wall. The ideal is the floor's wall divided "
                f"by {threads}. The program rows time the whole `vornax {DAYS} a` in an 80 x 25 pseudo-terminal "
                f"from start until the browse screen is on the terminal, and give vornax's own user+sys and max "
                f"RSS (wait4). Trees, each its own ext4 image: "
                f"{'; '.join(DESCRIPTIONS[n] for n, _ in trees)}."
                f"{' Images on disk: ' + images + '.' if images else ''}\n\n")
        f.write(text + "\n\n")
        for n in notes:
            f.write("- " + n + "\n")
        f.write("\nAgainst the goals (each judges the figure as measured):\n\n")
        for g in goals:
            f.write("- " + g + "\n")
        f.write("\n<details><summary>raw</summary>\n\n```json\n" + json.dumps(raw, indent=1) + "\n```\n</details>\n")
        if os.path.exists(REVIEW):
            with open(REVIEW) as r:
                f.write("\n" + r.read())
    log(f"saved {args.results} ({minutes:.1f} minutes)")


if __name__ == "__main__":
    main()
