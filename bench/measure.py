"""How run.py measures: the tools' commands, hyperfine in rounds, the largest
resident set, the whole program in a pseudo-terminal, warm and cold."""
import datetime
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import tempfile

from trees import log, run

DAYS = 7
# The list-full alert's tone, one of the program's fixed waits: the alert
# then waits for a key, which the driver gives at once.
BEEP_MS = 250
LIST_LIMIT = 600
# A tree's timed runs of each tool are taken in turn with the others, in at
# least ROUNDS rounds of about RUN_A_ROUND runs each.
ROUNDS = 3
RUN_A_ROUND = 3
DROP_CACHES = "/proc/sys/vm/drop_caches"


def cutoff_date():
    # age < DAYS whole local days: modified after local midnight of
    # today - (DAYS - 1).
    return (datetime.date.today() - datetime.timedelta(days=DAYS - 1)).isoformat()


def tool_commands(build, tree, threads, wanted):
    """(key, label, command, how its output counts matches), in table order.
    The three floors always run: every ratio needs them."""
    day = cutoff_date()
    fd = shutil.which("fdfind") or shutil.which("fd")
    bench = f"{build}/bench"
    tools = [
        ("floor", "floor", [f"{bench}/floor_walk", tree, str(DAYS)], "count"),
        ("parallel floor", f"parallel floor, {threads} threads",
         [f"{bench}/floor_parallel", "-j", str(threads), tree, str(DAYS)], "count"),
        ("process floor", f"process floor, {threads} processes",
         [f"{bench}/floor_process", "-j", str(threads), tree, str(DAYS)], "count"),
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
        tools.append(("vornax walk", "vornax walk", [f"{bench}/walk_bench", "--plain", tree, str(DAYS)], "count"))
    if "read-ahead" in wanted:
        tools.append(("vornax walk (read-ahead)", "vornax walk (read-ahead)",
                      [f"{bench}/walk_bench", tree, str(DAYS)], "count"))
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


def count_matches(cmd, kind):
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if res.returncode != 0:
        log(f"{cmd[0]} ended with {res.returncode}: {res.stderr.decode(errors='replace').strip()[:300]}")
    if kind == "count":
        return int(res.stdout.split()[0]) if res.stdout.split() else None
    if kind == "nul":
        return res.stdout.count(b"\0")
    return res.stdout.count(b"\n")


def drop_caches():
    subprocess.run(["sync"], check=False)
    with open(DROP_CACHES, "w") as f:
        f.write("3\n")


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


def runs_for(tree, runs):
    """The deep chain's runs take some 20-50 ms: three times as many of them
    steady its medians at little cost."""
    return runs * 3 if tree == "deep" else runs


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


def max_rss_kb(cmd, cwd=None, tries=3):
    """The largest maximum resident set of `tries` runs (/usr/bin/time -v)."""
    values = []
    for _ in range(tries):
        res = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, cwd=cwd, check=False)
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", res.stderr)
        if m:
            values.append(int(m.group(1)))
    return max(values) if values else None


def parse_report(line):
    return {k: float(v) for k, v in (kv.split("=", 1) for kv in line.split())}


def drive_command(build, vornax, tree, report, keys=False):
    drive = [f"{build}/bench/pty_drive", "--timeout", "120", "--cwd", tree, "--report", report]
    return drive + (["--keys"] if keys else []) + [vornax, str(DAYS), "a"]


def summarise(reps):
    """The figures of the whole program's runs (pty_drive's reports).  The
    user's wait is a run's time from the notice complete on the terminal to
    the browse screen, less the alert's tone where the list was full: the
    time beyond the program's fixed waits."""
    if not reps or any(r["browse_ms"] < 0 or r["exit"] != 0 for r in reps):
        return {"error": "the browse screen did not appear", "reports": reps}
    waits = [r["browse_ms"] - r["notice_ms"] - (BEEP_MS if r["alert_ms"] >= 0 else 0)
             for r in reps if r["notice_ms"] >= 0]
    gaps = [r["shortest_gap_ms"] for r in reps if r["shortest_gap_ms"] > 0]
    return {
        "median_ms": statistics.median(r["browse_ms"] for r in reps),
        "user_sys_ms": statistics.mean(r["user_ms"] + r["sys_ms"] for r in reps),
        "max_rss_kb": max(r["maxrss_kb"] for r in reps),
        "items": int(reps[-1]["items"]),
        "alert": any(r["alert_ms"] >= 0 for r in reps),
        "runs": len(reps),
        "wait_ms": statistics.median(waits) if waits else None,
        "wait_runs": len(waits),
        "notice_by_text": sum(1 for r in reps if r["notice_by"] == 1),
        "shortest_gap_ms": min(gaps) if gaps else None,
        "fastest_rate": max(r["fastest_rate"] for r in reps),
        "updates": statistics.median(r["bursts"] for r in reps),
        "times_ms": [r["browse_ms"] for r in reps],
    }


def program(build, vornax, tree, runs, keys=False):
    """The whole program in a pseudo-terminal, warm cache: one report per run
    (hyperfine's warm-up run's is dropped)."""
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as f:
        report = f.name
    try:
        cmd = drive_command(build, vornax, tree, report, keys)
        if keys:
            run(cmd, stdout=subprocess.DEVNULL)
            with open(report) as f:
                return parse_report(f.read().splitlines()[-1])
        hf = hyperfine(cmd, runs)
        with open(report) as f:
            reps = [parse_report(line) for line in f.read().splitlines()][-runs:]
    finally:
        os.remove(report)
    out = summarise(reps)
    out["exit_wall_ms"] = hf["median_ms"]
    return out


def programs_cold(build, builds, tree, runs):
    """Each build's whole program with the caches dropped before every run,
    the builds in turn run by run, in the opposite order every other round
    (so that neither always runs first).  builds: (key, vornax) pairs;
    returns the figures per key."""
    reps = {key: [] for key, _ in builds}
    with tempfile.TemporaryDirectory() as tmp:
        for n in range(runs):
            for key, vornax in (builds if n % 2 == 0 else builds[::-1]):
                report = os.path.join(tmp, "report.txt")
                drop_caches()
                subprocess.run(drive_command(build, vornax, tree, report), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)
                try:
                    with open(report) as f:
                        reps[key].append(parse_report(f.read().splitlines()[-1]))
                    os.remove(report)
                except (OSError, IndexError):
                    reps[key].append({"browse_ms": -1, "exit": 1})
    return {key: summarise(r) for key, r in reps.items()}
