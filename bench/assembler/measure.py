#!/usr/bin/env python3
"""Times command sequences: runs each sequence RUNS times and prints, per
sequence, the median wall time and the median processor time (user + system
of the processes it started), in milliseconds, as "NAME WALL CPU".

    measure.py RUNS NAME FILE [NAME FILE]...

Each FILE holds one command per line (run without a shell, split at blanks).
Processor time is the steadier figure on a machine shared with other work.
"""
import resource
import statistics
import subprocess
import sys
import time


def run_once(commands):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    for command in commands:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall * 1000, cpu * 1000


def main():
    runs = int(sys.argv[1])
    pairs = sys.argv[2:]
    for name, path in zip(pairs[0::2], pairs[1::2]):
        with open(path) as f:
            commands = [line.split() for line in f if line.strip()]
        samples = [run_once(commands) for _ in range(runs)]
        print(name, round(statistics.median(s[0] for s in samples)), round(statistics.median(s[1] for s in samples)))


if __name__ == "__main__":
    main()
