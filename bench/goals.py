"""The goals vornax's walk is measured against, each met or missed.

Every goal judges the figure as measured, never a derived one.  raw maps
"TOOL / TREE" (and "TOOL / TREE / 2 CPUs", "TOOL / TREE / cold") to what was
measured; see run.py.  targets() gives the walk's goals, then the goals held
from earlier work.
"""
from measure import LIST_LIMIT

# The trees where the read-ahead has room to work (deep is one chain).
PARALLEL_TREES = ("wide", "usr", "small", "flat")
# The read-ahead walk against the ideal, the one-thread floor / N.
IDEAL_FACTORS = {"small": 2.5, "usr": 2.5, "wide": 1.5}
# The read-ahead walk on the directory of 50,000 directories, against the
# one-thread floor.
FLAT_FACTOR = 0.3
# The plain walk (no read-ahead) against the one-thread floor.
PLAIN_FACTOR = 1.1
RSS_LIMIT_MB = 8
# On two CPUs, the read-ahead walk against the plain walk: its wall time and
# the CPU time it may spend for that.  On the chain of directories, where
# nothing can be read ahead, it must merely not lose: NO_LOSS_WALL.
TWO_CPU_WALL, TWO_CPU_CPU, NO_LOSS_WALL = 0.75, 1.15, 1.05
# Cold cache: the whole program to the browse screen against the baseline
# build, on usr at least this much sooner, and no slower on any tree.
COLD_SOONER_TREE, COLD_SOONER_MS = "usr", 100
# Screen updates during the walk: at most 30 a second, judged on the shortest
# gap between two.  The reader's own timing of each read may be late by a
# fraction of a millisecond, so a rate up to RATE_READ passes.
RATE_MAX, RATE_READ = 30, 30.5
# The user's wait beyond the program's fixed waits against the walk alone
# (the in-process read-ahead walk's median).  What the program does beyond
# the walk is small and fixed: the list's sort (600 entries at most), the
# browse screen, the terminal's writes and the scheduling of a
# pseudo-terminal, a few milliseconds; a fifth over the walk leaves room for
# them on the shortest walks (deep's 20-30 ms) without hiding a wait of the
# walk's own size.  A walk whose reads begin while the notice is drawn can
# come in under 1.0.
WAIT_FACTOR = 1.2


def median(raw, key):
    return raw.get(key, {}).get("median_ms")


def cpu(raw, key):
    return raw.get(key, {}).get("user_sys_ms")


def walk_goals(raw, trees, threads, baseline, check):
    for t in trees:
        floor = median(raw, f"floor / {t}")
        walk = median(raw, f"vornax walk / {t}")
        ahead = median(raw, f"vornax walk (read-ahead) / {t}")

        counts = {}
        for k, v in raw.items():
            parts = k.split(" / ")
            if parts[1] == t and parts[2:] in ([], ["2 CPUs"]) and v.get("matches") is not None:
                counts[parts[0] + (" on 2 CPUs" if parts[2:] else "")] = v["matches"]
        prog = raw.get(f"vornax program / {t}", {})
        floor_count = counts.get("floor")
        if floor_count is not None and len(counts) > 1:
            same = all(v == floor_count for v in counts.values())
            text = ", ".join(f"{k} {v}" for k, v in counts.items())
            if "items" in prog:
                same = same and prog["items"] == min(floor_count, LIST_LIMIT)
                text += f"; the program kept {prog['items']} of them (the list holds {LIST_LIMIT})"
            check(f"{t}: every tool's results identical to the floor's ({text})", same)

        if ahead is not None and floor is not None and t in IDEAL_FACTORS:
            ideal = floor / threads
            k = IDEAL_FACTORS[t]
            check(f"{t}: vornax walk (read-ahead) at most {k} x the ideal, the floor / {threads} "
                  f"({ahead / ideal:.2f})", ahead <= k * ideal)
        if ahead is not None and floor is not None and t == "flat":
            check(f"flat: vornax walk (read-ahead) at most {FLAT_FACTOR} x the floor ({ahead / floor:.2f})",
                  ahead <= FLAT_FACTOR * floor)
        if walk is not None and floor is not None:
            check(f"{t}: vornax walk at most {PLAIN_FACTOR} x the floor ({walk / floor:.2f})",
                  walk <= PLAIN_FACTOR * floor)

        if prog.get("max_rss_kb"):
            check(f"{t}: whole program max RSS under {RSS_LIMIT_MB} MB (the largest of its {prog['runs']} runs: "
                  f"{prog['max_rss_kb'] / 1024:.1f} MB)", prog["max_rss_kb"] < RSS_LIMIT_MB * 1024)
        if prog.get("wait_ms") is not None and ahead is not None:
            check(f"{t}: the user's wait beyond the program's fixed waits at most {WAIT_FACTOR} x the read-ahead "
                  f"walk ({prog['wait_ms']:.0f} vs {ahead:.0f} ms: {prog['wait_ms'] / ahead:.2f}; "
                  f"{prog['wait_runs']} of {prog['runs']} runs)", prog["wait_ms"] <= WAIT_FACTOR * ahead)

        walk2, ahead2 = f"vornax walk / {t} / 2 CPUs", f"vornax walk (read-ahead) / {t} / 2 CPUs"
        if median(raw, walk2) and median(raw, ahead2):
            wall = median(raw, ahead2) / median(raw, walk2)
            used = cpu(raw, ahead2) / cpu(raw, walk2)
            k = TWO_CPU_WALL if t in PARALLEL_TREES else NO_LOSS_WALL
            check(f"{t}, 2 CPUs: vornax walk (read-ahead) at most {k} x the plain walk's wall time ({wall:.2f}) "
                  f"at no more than {TWO_CPU_CPU} x its CPU time ({used:.2f})", wall <= k and used <= TWO_CPU_CPU)

        now, then = raw.get(f"vornax program / {t} / cold", {}), raw.get(f"baseline program / {t} / cold", {})
        if "median_ms" in now and "median_ms" in then:
            sooner = then["median_ms"] - now["median_ms"]
            figures = (f"{now['median_ms']:.0f} vs {then['median_ms']:.0f} ms at {baseline}: "
                       + (f"{sooner:.0f} ms sooner" if sooner >= 0 else f"{-sooner:.0f} ms later"))
            if t == COLD_SOONER_TREE:
                check(f"{t}, cold cache: the whole program to the browse screen at least {COLD_SOONER_MS} ms "
                      f"sooner than the baseline ({figures})", sooner >= COLD_SOONER_MS)
            check(f"{t}, cold cache: the whole program to the browse screen no slower than the baseline ({figures})",
                  sooner >= 0)

    rates = [(v["fastest_rate"], k.split(" / ")[1]) for k, v in raw.items()
             if k.startswith("vornax program /") and not k.endswith("/ cold") and v.get("fastest_rate")]
    if rates:
        rate, where = max(rates)
        check(f"progress drawn at most {RATE_MAX} times a second, by the shortest gap between two screen updates "
              f"during the walk (fastest {rate:.1f} a second, on {where})", rate <= RATE_READ)


def earlier_goals(raw, keys, trees, threads, check):
    for t in trees:
        floor = median(raw, f"floor / {t}")
        par = median(raw, f"parallel floor / {t}")
        walk = median(raw, f"vornax walk / {t}")
        ahead = median(raw, f"vornax walk (read-ahead) / {t}")
        fd_ms = median(raw, f"fd / {t}")
        if ahead is not None and t in ("wide", "usr", "small"):
            if par is not None:
                check(f"{t}: vornax walk (read-ahead) at most 1.3 x the parallel floor, {threads} threads "
                      f"({ahead / par:.2f})", ahead <= 1.3 * par)
            if fd_ms is not None:
                check(f"{t}: vornax walk (read-ahead) at most half of fd's time ({ahead / fd_ms:.2f} x fd)",
                      ahead <= 0.5 * fd_ms)
        if ahead is not None and floor is not None and t == "deep":
            check(f"deep: vornax walk (read-ahead) within 1.1 x the floor ({ahead / floor:.2f})", ahead <= 1.1 * floor)
        if walk is not None:
            find = median(raw, f"GNU find / {t}")
            if find is not None:
                check(f"{t}: vornax walk ahead of GNU find ({walk:.0f} vs {find:.0f} ms)", walk < find)
            bfs = median(raw, f"bfs / {t}")
            if bfs is not None:
                check(f"{t}: vornax walk level with bfs, within 10 % ({walk / bfs:.2f} x bfs)", walk <= 1.1 * bfs)
    if not any(k.startswith("vornax program /") for k in raw):
        # Without the program rows: the walk's own resident set.
        rss = [(k, v.get("max_rss_kb")) for k, v in raw.items() if k.startswith("vornax walk") and v.get("max_rss_kb")]
        if rss:
            worst = max(rss, key=lambda kv: kv[1])
            check(f"vornax walk max RSS under {RSS_LIMIT_MB} MB (largest {worst[1] / 1024:.1f} MB, {worst[0]})",
                  worst[1] < RSS_LIMIT_MB * 1024)
    if keys:
        check(f"Down under 300 bytes ({int(keys['down_bytes'])})", keys["down_bytes"] < 300)
        check(f"PgDn under 2,000 bytes ({int(keys['pgdn_bytes'])})", keys["pgdn_bytes"] < 2000)


def targets(raw, keys, trees, threads, baseline=None):
    """(the walk's goals, the goals held from earlier work), each a list of
    lines "met: ..." or "MISSED: ..."."""
    walk, earlier = [], []

    def checker(out):
        return lambda text, ok: out.append(f"{'met' if ok else 'MISSED'}: {text}")

    walk_goals(raw, trees, threads, baseline, checker(walk))
    earlier_goals(raw, keys, trees, threads, checker(earlier))
    return walk, earlier
