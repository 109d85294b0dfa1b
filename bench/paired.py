#!/usr/bin/env python3
"""Times two command sequences against each other in pairs: after one
warm-up of each, runs ours, then the peer's, then ours again... RUNS times
and prints the median processor time (user + system of the processes a
sequence started) and wall time of each side in milliseconds, and the
median of the ratios ours/peer taken pair by pair, so that the ratio holds
while the machine's speed drifts:

    ours: processor 412 ms (min 398, max 530), wall 430 ms
    peer: processor 1210 ms (min 1180, max 1302), wall 1222 ms
    ratio ours/peer (median of 7 pairs): processor 0.34 (min 0.31, max 0.41), wall 0.35

    paired.py RUNS OURS_FILE PEER_FILE

Each FILE holds one command per line, run without a shell, split at blanks,
its output thrown away. A command that fails stops the run.
"""
import resource
import statistics
import subprocess
import sys
import time


def read_sequence(path):
    with open(path) as f:
        return [line.split() for line in f if line.strip()]


def run_once(sequence):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    for command in sequence:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu * 1000, wall * 1000


def spread(values, digits=0):
    def show(v):
        return f"{v:.{digits}f}" if digits else str(round(v))

    return show(statistics.median(values)), show(min(values)), show(max(values))


def main():
    runs = int(sys.argv[1])
    ours = read_sequence(sys.argv[2])
    peer = read_sequence(sys.argv[3])
    run_once(ours)
    run_once(peer)
    pairs = [(run_once(ours), run_once(peer)) for _ in range(runs)]
    for name, side in (("ours", 0), ("peer", 1)):
        cpu = [p[side][0] for p in pairs]
        wall = [p[side][1] for p in pairs]
        median, low, high = spread(cpu)
        print(f"{name}: processor {median} ms (min {low}, max {high}), wall {round(statistics.median(wall))} ms")
    cpu_ratios = [a[0] / b[0] for a, b in pairs if b[0] > 0]
    wall_ratios = [a[1] / b[1] for a, b in pairs if b[1] > 0]
    median, low, high = spread(cpu_ratios, 2)
    print(f"ratio ours/peer (median of {runs} pairs): processor {median} (min {low}, max {high}), "
          f"wall {statistics.median(wall_ratios):.2f}")


if __name__ == "__main__":
    main()
