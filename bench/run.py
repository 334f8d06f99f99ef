#!/usr/bin/env python3
"""Runs the benchmarks, prints the tables and the goals and saves them to
BUILD_DIR/bench-results.md (--results): nothing is written into the tracked
tree.

  run.py --build BUILD_DIR [--work DIR] [--runs N] [--trees wide,deep,usr,small,flat]
         [--tools LIST] [--quick] [--cpus 0,1] [--baseline REV] [--results FILE]

Trees (trees.py): "wide", "deep", "small" and "flat" (make_tree.py) and a
copy of this machine's /usr, each in its own ext4 image under the work dir
(default /tmp/vornax-bench), mounted read-only in a private mount namespace
for the run, so that it is a drive of its own: `vornax 7 a` walks exactly
the tree.

Tools, each selecting the files modified within the last 7 local calendar
days: the floor (floor_walk, one thread), the parallel floor (floor_parallel,
as many threads as the read-ahead: N), the process floor (floor_process, N
worker processes, each with its own descriptor table), GNU find, bfs, fd,
vornax's walk in-process without and with the read-ahead (walk_bench) and the
whole vornax program in a pseudo-terminal (pty_drive).  Beside the floors
stands the ideal: the floor's time divided by N.  Wall times are hyperfine
medians (warm cache: one warm-up run a round), each tool's runs of a tree
taken in rounds of about three runs (at least three rounds) with the tools in
turn; user+sys is hyperfine's mean; max RSS is the largest of three runs
(/usr/bin/time -v; the program's: of all its runs).  A second table runs the
floors and both walks under `taskset -c 0,1` (two CPUs; --cpus picks another
two); as root a third drops the caches before every run (cold cache), with
the whole program beside the same program built at --baseline REV.

--tools picks what runs besides the floors (which every ratio needs): find,
bfs, fd, walk, read-ahead, program, two-cpus, cold.  --quick: 3 runs each and
no cold-cache table.
"""
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts: the tracked tree stays clean

import argparse  # noqa: E402
import datetime  # noqa: E402
import json  # noqa: E402
import os  # noqa: E402
import platform  # noqa: E402
import shlex  # noqa: E402
import shutil  # noqa: E402
import subprocess  # noqa: E402
import time  # noqa: E402

from baseline import baseline_vornax  # noqa: E402
from goals import WAIT_FACTOR, targets  # noqa: E402
from measure import (BEEP_MS, DAYS, DROP_CACHES, LIST_LIMIT, count_matches, floor_threads, hyperfine,  # noqa: E402
                     in_rounds, max_rss_kb, program, programs_cold, read_ahead_threads, rounds_for, runs_for,
                     tool_commands)
from trees import DESCRIPTIONS, TREES, disk_use, log, output, prepare_plain_tree, prepare_tree  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
COLD_RUNS = 3
COLD_PROGRAM_RUNS = 5
NS_MARK = "VORNAX_BENCH_NAMESPACE"
TWO_CPUS = ["taskset", "-c", "0,1"]  # --cpus picks two others
ALL_TOOLS = ("find", "bfs", "fd", "walk", "read-ahead", "program", "two-cpus", "cold")
FLOORS = ("floor", "parallel floor", "process floor")
# The cold-cache table's tools besides the programs (the plain walk, as slow
# as the floor there, is left out for the run's time).
COLD_TOOLS = FLOORS + ("fd", "vornax walk (read-ahead)")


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


def can_drop_caches():
    return os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK)


def on_a_virtual_machine():
    try:
        with open("/proc/cpuinfo") as f:
            return any(line.startswith("flags") and " hypervisor" in line for line in f)
    except OSError:
        return False


def fmt_ms(v):
    return "-" if v is None else (f"{v:.1f} ms" if v < 100 else f"{v:.0f} ms")


def fmt_kb(v):
    return "-" if v is None else f"{v / 1024:.1f} MB"


def fmt_x(v, base):
    return "-" if v is None or not base else f"{v / base:.2f}"


TABLE_HEAD = ["tool", "tree", "matches", "wall median", "user+sys", "max RSS", "x floor", "x parallel floor",
              "x process floor", "x ideal"]
TWO_HEAD = ["tool", "tree", "matches", "wall median", "user+sys", "x walk's wall", "x walk's CPU"]
COLD_HEAD = ["tool", "tree", "wall median", "user+sys", "x floor"]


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


def bases(raw, name, threads):
    """The ratios' bases on a tree: the three floors and the ideal."""
    floor = raw.get(f"floor / {name}", {}).get("median_ms")
    par = raw.get(f"parallel floor / {name}", {}).get("median_ms")
    proc = raw.get(f"process floor / {name}", {}).get("median_ms")
    return floor, par, proc, (floor / threads if floor and threads else None)


def ratio_cells(ms, base):
    return [fmt_x(ms, b) for b in base]


# ---------------------------------------------------------------- the run


def measure_tree(build, name, tree, threads, wanted, runs, raw, rows):
    """The warm-cache rows of one tree; returns the floor's match count."""
    measured = []
    tools = tool_commands(build, tree, threads, wanted)
    counted = {key: count_matches(cmd, kind) for key, _, cmd, kind in tools}
    log(f"{name}: {', '.join(label for _, label, _, _ in tools)} in {rounds_for(runs_for(name, runs))} rounds")
    timed = in_rounds([(key, cmd) for key, _, cmd, _ in tools], runs_for(name, runs))
    for key, label, cmd, kind in tools:
        hf = timed[key]
        if hf is None:
            rows.append([label, name, f"{counted[key]}", "failed"] + ["-"] * 6)
            continue
        raw[f"{key} / {name}"] = dict(hf, max_rss_kb=max_rss_kb(cmd), matches=counted[key])
        measured.append((key, label))
    floor_matches = counted.get("floor")
    base = bases(raw, name, threads)
    for key, label in measured:
        r = raw[f"{key} / {name}"]
        agree = "" if r["matches"] == floor_matches else f" (differs from the floor's {floor_matches})"
        rows.append([label, name, f"{r['matches']}{agree}", fmt_ms(r["median_ms"]), fmt_ms(r["user_sys_ms"]),
                     fmt_kb(r["max_rss_kb"])] + ratio_cells(r["median_ms"], base))
        if key == "process floor" and base[3] is not None:
            rows.append([f"ideal: floor / {threads} (derived)", name, "", fmt_ms(base[3]), "", ""] +
                        ratio_cells(base[3], base))
    return floor_matches


def kept_cell(pr, floor_matches):
    expect = min(floor_matches, LIST_LIMIT) if floor_matches is not None else None
    m = f"{pr['items']}" + (" kept (list full)" if pr["alert"] else "")
    if pr["items"] != expect:
        m += f" (differs: the floor's {floor_matches} keep {expect})"
    return m


def measure_program(build, vornax, name, tree, runs, floor_matches, threads, raw, rows, notes):
    log(f"{name}: vornax program")
    pr = program(build, vornax, tree, runs)
    raw[f"vornax program / {name}"] = pr
    if "error" in pr:
        rows.append(["vornax program", name, "-", pr["error"]] + ["-"] * 6)
        return
    base = bases(raw, name, threads)
    rows.append(["vornax program", name, kept_cell(pr, floor_matches), fmt_ms(pr["median_ms"]),
                 fmt_ms(pr["user_sys_ms"]), fmt_kb(pr["max_rss_kb"])] + ratio_cells(pr["median_ms"], base))
    counted = "" if pr["wait_runs"] == pr["runs"] else f"{pr['wait_runs']} of {pr['runs']} runs"
    rows.append(["vornax program: the user's wait *", name, counted, fmt_ms(pr["wait_ms"]), "", ""] +
                ratio_cells(pr["wait_ms"], base))
    gap = pr["shortest_gap_ms"]
    notes.append(f"{name}: the program from start to exit after Esc: {fmt_ms(pr['exit_wall_ms'])} "
                 f"(hyperfine median); {pr['updates']:.0f} screen updates from the notice to the walk's end "
                 f"(median), the shortest gap between two "
                 + (f"{gap:.1f} ms ({1e3 / gap:.1f} a second)" if gap else "not measured (fewer than two)")
                 + f"; the notice's text on the terminal in {pr['notice_by_text']} of {pr['runs']} runs.")


def measure_two_cpus(build, name, tree, threads, runs, wanted, raw, rows):
    """The floors and both walks with the process held to two CPUs."""
    tools = [t for t in tool_commands(build, tree, threads, wanted)
             if t[0] in FLOORS + ("vornax walk", "vornax walk (read-ahead)")]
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


def measure_cold(build, name, tree, threads, wanted, programs, raw, rows):
    """The cold-cache rows of one tree: the tools, then the programs
    (programs: (key, label, vornax) triples) in turn run by run."""
    for key, label, cmd, _ in tool_commands(build, tree, threads, wanted):
        if key not in COLD_TOOLS:
            continue
        log(f"{name}: {label}, cold cache")
        try:
            raw[f"{key} / {name} / cold"] = hyperfine(cmd, COLD_RUNS, cold=True)
        except subprocess.CalledProcessError:
            continue
    if programs:
        log(f"{name}: {', '.join(label for _, label, _ in programs)}, cold cache, {COLD_PROGRAM_RUNS} runs each")
        got = programs_cold(build, [(key, vornax) for key, _, vornax in programs], tree, COLD_PROGRAM_RUNS)
        for key, _, _ in programs:
            raw[f"{key} / {name} / cold"] = got[key]
    floor = raw.get(f"floor / {name} / cold", {}).get("median_ms")
    labels = {key: label for key, label, _, _ in tool_commands(build, tree, threads, wanted)}
    labels.update({key: label for key, label, _ in programs})
    for key, label in labels.items():
        r = raw.get(f"{key} / {name} / cold")
        if r is None:
            continue
        if "error" in r:
            rows.append([label, name, r["error"], "-", "-"])
        else:
            rows.append([label, name, fmt_ms(r["median_ms"]), fmt_ms(r["user_sys_ms"]), fmt_x(r["median_ms"], floor)])


def cold_heading(baseline):
    where = ("this virtual machine's page cache: the host below it may still hold the images' pages in its own "
             "cache, so a cold run need not reach the physical disk" if on_a_virtual_machine() else
             "the page cache; the images live on this machine's disk")
    text = (f"Cold cache (echo 3 > {DROP_CACHES} before each of {COLD_RUNS} runs, {COLD_PROGRAM_RUNS} for the "
            f"programs: the tree's image file's pages and its inodes and directory entries dropped from {where}). "
            f"The programs' wall is the time to the browse screen")
    if baseline:
        text += f"; the baseline is vornax built at {baseline}, run in turn with this build"
    return text + ":"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--work", default="/tmp/vornax-bench")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--trees", default=",".join(TREES))
    p.add_argument("--tools", default=",".join(ALL_TOOLS))
    p.add_argument("--quick", action="store_true", help="3 runs each, no cold-cache table")
    p.add_argument("--cpus", default="0,1", help="the two CPUs of the two-CPU table (taskset -c)")
    p.add_argument("--baseline", default="", help="a git revision whose vornax the cold-cache table runs beside this one")
    p.add_argument("--results", help="where the tables go (default BUILD/bench-results.md)")
    args = p.parse_args()
    build = os.path.abspath(args.build)
    results = args.results or os.path.join(build, "bench-results.md")
    vornax = os.path.join(build, "finder", "vornax")
    wanted = set(t for t in args.tools.split(",") if t)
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
    kb = None
    baseline = None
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
        cold = "cold" in wanted and can_drop_caches()
        cold_programs = []
        if cold and have_program:
            cold_programs.append(("vornax program", "vornax program", vornax))
            if args.baseline:
                base_vornax, baseline = baseline_vornax(build, args.baseline)
                if base_vornax is None:
                    notes.append(f"No baseline: {baseline}.")
                    baseline = None
                else:
                    cold_programs.append(("baseline program", f"vornax program at {baseline} (baseline)",
                                          base_vornax))
        two_cpus = "two-cpus" in wanted and two_set <= os.sched_getaffinity(0)
        if two_cpus:
            # The read-ahead may stay off on two CPUs; the parallel and
            # process floors then run with the two they count.
            two_ahead = read_ahead_threads(build, TWO_CPUS)
            two_threads = two_ahead if two_ahead and two_ahead >= 2 else floor_threads(build, TWO_CPUS)
            ahead = (f"reads with {two_ahead} threads" if two_ahead and two_ahead >= 2
                     else "is off (the walk reads alone)")
            notes.append(f"Under taskset -c {args.cpus} the read-ahead {ahead}; "
                         f"the parallel and process floors ran with {two_threads}.")

        for name, tree in trees:
            floor_matches = measure_tree(build, name, tree, threads, wanted, args.runs, raw, rows)
            if have_program:
                measure_program(build, vornax, name, tree, args.runs, floor_matches, threads, raw, rows, notes)
            if two_cpus:
                measure_two_cpus(build, name, tree, two_threads, args.runs, wanted, raw, two_rows)
            if cold:
                measure_cold(build, name, tree, threads, wanted, cold_programs, raw, cold_rows)
        if have_program and any(n == "wide" for n, _ in trees):
            log("wide: terminal bytes for Down and PgDn")
            kb = program(build, vornax, dict(trees)["wide"], 1, keys=True)
            notes.append(f"Terminal bytes in the browse screen (wide tree): Down {int(kb['down_bytes'])}, "
                         f"PgDn {int(kb['pgdn_bytes'])}.")
    finally:
        for m in reversed(mounts):
            subprocess.run(["umount", m], check=False)

    if own_count != threads:
        notes.append(f"The read-ahead reads with {threads} threads, the parallel floor would count {own_count} "
                     f"usable CPUs: the parallel and process floors ran with {threads}.")
    if any("the user's wait" in r[0] for r in rows):
        notes.append(f"* The user's wait, measured from the bytes sent: from the moment the start-up notice was "
                     f"complete on the terminal (its last text, the scanning message, or else the walk's first "
                     f"progress mark, whichever came first) to the browse screen, less the list-full alert's "
                     f"{BEEP_MS} ms tone where the list was full; the median of the runs where that moment came "
                     f"before the update that brought the alert or the browse screen. Its goal: at most "
                     f"{WAIT_FACTOR} x the read-ahead walk's median.")
    goals, earlier = targets(raw, kb, [n for n, _ in trees], threads, baseline)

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
        text += "\n\n" + cold_heading(baseline) + "\n\n" + table(cold_rows, COLD_HEAD)
    print(text)
    for n in notes:
        print("- " + n)
    print("\nAgainst the goals:\n")
    for g in goals:
        print("- " + g)
    print("\nHeld from earlier work:\n")
    for g in earlier:
        print("- " + g)
    use = disk_use(args.work)
    images = ", ".join(f"{k} {v / 2**20:.0f} MB" for k, v in use.items())
    os.makedirs(os.path.dirname(os.path.abspath(results)), exist_ok=True)
    with open(results, "w") as f:
        f.write(f"# Benchmark results\n\n{when}; {machine()}; load average {load_before:.1f} before, "
                f"{load_after:.1f} after; vornax at {revision()}; the run took {minutes:.1f} minutes"
                f"{' (--quick)' if args.quick else ''}.\n\n")
        f.write(f"Files (every entry that is not a directory) modified within the last {DAYS} local calendar "
                f"days; warm cache, {args.runs} timed runs each in {rounds_for(args.runs)} rounds "
                f"({runs_for('deep', args.runs)} on deep, in {rounds_for(runs_for('deep', args.runs))}), "
                f"every tool of a tree in turn in each (one warm-up run a round), so that the "
                f"machine's drift falls on all of them alike; wall = hyperfine median of all runs, user+sys = mean, "
                f"max RSS = /usr/bin/time -v (the largest of 3). The floor is one thread; the parallel floor "
                f"({threads} threads), the process floor ({threads} processes), fd and vornax's directory "
                f"read-ahead use several, so their user+sys exceeds their wall. The ideal is the floor's wall "
                f"divided by {threads}. The program rows time the whole `vornax {DAYS} a` in an 80 x 25 "
                f"pseudo-terminal from start until the browse screen is on the terminal, and give vornax's own "
                f"user+sys and max RSS (wait4, the largest of the runs). Trees, each its own ext4 image: "
                f"{'; '.join(DESCRIPTIONS[n] for n, _ in trees)}."
                f"{' Images on disk: ' + images + '.' if images else ''}\n\n")
        f.write(text + "\n\n")
        for n in notes:
            f.write("- " + n + "\n")
        f.write("\nAgainst the goals (each judges the figure as measured):\n\n")
        for g in goals:
            f.write("- " + g + "\n")
        f.write("\nHeld from earlier work:\n\n")
        for g in earlier:
            f.write("- " + g + "\n")
        f.write("\n<details><summary>raw</summary>\n\n```json\n" + json.dumps(raw, indent=1) + "\n```\n</details>\n")
    log(f"saved {results} ({minutes:.1f} minutes)")


if __name__ == "__main__":
    main()
