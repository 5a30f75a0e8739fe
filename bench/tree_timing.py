#!/usr/bin/env python3
"""Times the `tree` command against the scan of the same tree, whole process.

Builds two trees in a temporary folder: a chain of 2,048 nested folders, printed with
`tree --depth 2048 --no-files`, and a wide tree of 100,000 folders (100 folders of 1,000
each), printed whole with `tree --depth 2 --top 1000 --no-files`. Each command runs without
the cache (`--no-cache`), so `tree` does the same scan as `scan` and the difference between
the two is what printing the tree costs. Prints the medians over RUNS rounds, the commands
taking turns so a change in the machine's load falls on both.
Usage: bench/tree_timing.py [--engine PATH ...] [RUNS]
With several --engine options each build is timed in turn (an A/B comparison).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CHAIN = 2048
WIDE_TOP, WIDE_SUB = 100, 1000


def make_chain(top, levels):
    """`levels` folders "n" nested below `top`, each made inside the one before, since the
    chain goes deeper than a path can hold."""
    os.makedirs(top)
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(levels):
        os.mkdir("n", dir_fd=fd)
        nxt = os.open("n", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = nxt
    os.close(fd)


def make_wide(top):
    for i in range(WIDE_TOP):
        parent = os.path.join(top, f"group-{i:03}")
        os.makedirs(parent)
        for j in range(WIDE_SUB):
            os.mkdir(os.path.join(parent, f"folder-{j:04}"))


def timed(cmd, env):
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(cmd[:2])} failed ({done.returncode}): {done.stderr.decode()[:300]}")
    return elapsed, done.stdout.count(b"\n")


def main():
    args = sys.argv[1:]
    engines = []
    while args and args[0] == "--engine":
        engines.append(os.path.abspath(args[1]))
        args = args[2:]
    runs = int(args[0]) if args else 5
    if not engines:
        build = os.environ.get("BUILD_DIR", os.path.join(HERE, "..", "build"))
        engines = [os.path.join(build, "bin", "virirado-engine")]
    work = tempfile.mkdtemp(prefix="virirado-tree-bench-")
    env = dict(os.environ, HOME=work)
    try:
        chain, wide = os.path.join(work, "chain"), os.path.join(work, "wide")
        make_chain(chain, CHAIN)
        make_wide(wide)
        cases = [
            (f"chain of {CHAIN:,} folders", chain, ["--depth", str(CHAIN)]),
            (f"wide, {WIDE_TOP * WIDE_SUB + WIDE_TOP:,} folders", wide,
             ["--depth", "2", "--top", str(WIDE_SUB)]),
        ]
        print("| engine | tree | scan (s) | tree (s) | tree - scan (s) | rows printed |")
        print("|---|---|---|---|---|---|")
        for engine in engines:
            for label, root, extra in cases:
                base = ["--root", root, "--cache-dir", os.path.join(work, "cache"), "--no-cache"]
                scan_cmd = [engine, "scan", *base, "--json"]
                tree_cmd = [engine, "tree", *base, "--no-files", *extra]
                scans, trees, rows = [], [], 0
                for _ in range(runs):
                    scans.append(timed(scan_cmd, env)[0])
                    t, rows = timed(tree_cmd, env)
                    trees.append(t)
                s, t = statistics.median(scans), statistics.median(trees)
                name = os.path.relpath(engine)
                print(f"| {name} | {label} | {s:.3f} | {t:.3f} | {t - s:.3f} | {rows - 1:,} |")
    finally:
        # Removed from the inside out: a removal by whole paths cannot reach the chain's end.
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
