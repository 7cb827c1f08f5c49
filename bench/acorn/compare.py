#!/usr/bin/env python3
"""Times the benchmark scripts under two builds of the interpreter's shell in the same run.

Usage: compare.py BEFORE_SHELL AFTER_SHELL [SCRIPT_FOLDER] [--runs N]

The two shells run each script in turn (before, after, before, ...), so that other load on the
machine falls on both alike; each figure is the median CPU time (user + system) of N runs, and
the last column is before / after: the speed-up of the second shell. Both must compute
the same result.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys


def cpu_seconds(shell, script):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([shell, script], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # The shell exits with the low byte of what the script returns (its checksum); an error
    # report goes to stderr.
    if done.stderr:
        sys.exit(f"{shell} {script} failed: {done.stderr.decode(errors='replace').strip()}")
    seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, done.returncode


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "scripts"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    scripts = sorted(f for f in os.listdir(args.folder) if f.endswith(".nut"))
    print(f"{'script':<12} {'before ms':>10} {'after ms':>10} {'speed-up':>9}")
    for name in scripts:
        path = os.path.join(args.folder, name)
        times = {args.before: [], args.after: []}
        checksums = set()
        for _ in range(args.runs):
            for shell in (args.before, args.after):
                seconds, checksum = cpu_seconds(shell, path)
                times[shell].append(seconds)
                checksums.add(checksum)
        if len(checksums) != 1:
            sys.exit(f"{name}: the two shells computed different results")
        before = statistics.median(times[args.before]) * 1000
        after = statistics.median(times[args.after]) * 1000
        print(f"{name[:-4]:<12} {before:10.1f} {after:10.1f} {before / after:8.2f}x")


if __name__ == "__main__":
    main()
