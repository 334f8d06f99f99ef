"""The goals vornax's walk is measured against, each met or missed.

Every goal judges the figure as measured.  Where a figure less the program's
own fixed waits is shown beside it, it is labelled as derived and judges
nothing.  raw maps "TOOL / TREE" (and "TOOL / TREE / 2 CPUs" for the runs
under taskset) to what was measured.
"""

# The trees where the read-ahead has room to work (deep is one chain).
PARALLEL_TREES = ("wide", "usr", "small")


def median(raw, key):
    return raw.get(key, {}).get("median_ms")


def cpu(raw, key):
    return raw.get(key, {}).get("user_sys_ms")


def targets(raw, keys, trees, threads):
    out = []

    def check(text, ok):
        out.append(f"{'met' if ok else 'MISSED'}: {text}")

    for t in trees:
        floor = median(raw, f"floor / {t}")
        par = median(raw, f"parallel floor / {t}")
        walk = median(raw, f"vornax walk / {t}")
        ahead = median(raw, f"vornax walk (read-ahead) / {t}")
        fd_ms = median(raw, f"fd / {t}")

        counts = {k: raw.get(f"{k} / {t}", {}).get("matches")
                  for k in ("floor", "parallel floor", "vornax walk", "vornax walk (read-ahead)")}
        if counts["vornax walk"] is not None and counts["vornax walk (read-ahead)"] is not None:
            same = len({v for v in counts.values() if v is not None}) == 1
            check(f"{t}: the read-ahead walk's results identical to the plain walk's and the floors' "
                  f"({', '.join(f'{k} {v}' for k, v in counts.items() if v is not None)})", same)

        if ahead is not None and t in PARALLEL_TREES:
            if par is not None:
                check(f"{t}: vornax walk (read-ahead) at most 1.3 x the parallel floor, {threads} threads "
                      f"({ahead / par:.2f})", ahead <= 1.3 * par)
            if floor is not None and threads:
                ideal = floor / threads
                check(f"{t}: vornax walk (read-ahead) at most 2.5 x the ideal, the floor / {threads} "
                      f"({ahead / ideal:.2f})", ahead <= 2.5 * ideal)
            if fd_ms is not None:
                check(f"{t}: vornax walk (read-ahead) at most half of fd's time ({ahead / fd_ms:.2f} x fd)",
                      ahead <= 0.5 * fd_ms)
        if ahead is not None and floor is not None and t == "deep":
            check(f"deep: vornax walk (read-ahead) within 1.1 x the floor ({ahead / floor:.2f})", ahead <= 1.1 * floor)

        if floor is not None and walk is not None:
            check(f"{t}: vornax walk at most 1.1 x the floor ({walk / floor:.2f})", walk <= 1.1 * floor)
            find = median(raw, f"GNU find / {t}")
            if find is not None:
                check(f"{t}: vornax walk ahead of GNU find ({walk:.0f} vs {find:.0f} ms)", walk < find)
            bfs = median(raw, f"bfs / {t}")
            if bfs is not None:
                check(f"{t}: vornax walk level with bfs, within 10 % ({walk / bfs:.2f} x bfs)", walk <= 1.1 * bfs)

        prog = raw.get(f"vornax program / {t}", {})
        if "median_ms" in prog and floor is not None and t in PARALLEL_TREES:
            check(f"{t}: whole program within 1.2 x the floor ({prog['median_ms'] / floor:.2f}; derived, less "
                  f"its fixed waits: {prog['working_ms'] / floor:.2f})", prog["median_ms"] <= 1.2 * floor)
        if prog.get("max_rss_kb"):
            check(f"{t}: whole program max RSS under 8 MB ({prog['max_rss_kb'] / 1024:.1f} MB)",
                  prog["max_rss_kb"] < 8 * 1024)

        walk2 = raw.get(f"vornax walk / {t} / 2 CPUs", {})
        ahead2 = raw.get(f"vornax walk (read-ahead) / {t} / 2 CPUs", {})
        if "median_ms" in walk2 and "median_ms" in ahead2:
            check(f"{t}, 2 CPUs: vornax walk (read-ahead) within 1.05 x the plain walk's wall time "
                  f"({ahead2['median_ms'] / walk2['median_ms']:.2f})", ahead2["median_ms"] <= 1.05 * walk2["median_ms"])
            check(f"{t}, 2 CPUs: vornax walk (read-ahead) within 1.1 x the plain walk's CPU time "
                  f"({ahead2['user_sys_ms'] / walk2['user_sys_ms']:.2f})",
                  ahead2["user_sys_ms"] <= 1.1 * walk2["user_sys_ms"])

    if not any(k.startswith("vornax program /") for k in raw):
        # Without the program rows: the walk's own resident set.
        rss = [(k, v.get("max_rss_kb")) for k, v in raw.items() if k.startswith("vornax walk") and v.get("max_rss_kb")]
        if rss:
            worst = max(rss, key=lambda kv: kv[1])
            check(f"vornax walk max RSS under 8 MB (largest {worst[1] / 1024:.1f} MB, {worst[0]})", worst[1] < 8 * 1024)
    rates = [r for v in raw.values() for r in v.get("flush_rate", [])]
    if rates:
        check(f"progress drawn at most 30 times a second (at most {max(rates):.1f})", max(rates) <= 30.5)
    if keys:
        check(f"Down under 300 bytes ({int(keys['down_bytes'])})", keys["down_bytes"] < 300)
        check(f"PgDn under 2,000 bytes ({int(keys['pgdn_bytes'])})", keys["pgdn_bytes"] < 2000)
    return out
