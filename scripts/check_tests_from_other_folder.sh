#!/usr/bin/env bash
# Runs every test program that ctest knows in a build folder once, whole,
# from an empty temporary folder instead of the folder ctest starts it in, as
# a developer does who starts one by hand: a test must find its data and its
# tools by the paths the build compiled in, never through the current folder.
# The folder must still be empty afterwards: a test that writes into the
# current folder litters the build folder under ctest, where a second run of
# the suite beside the first writes the same files.
#   check_tests_from_other_folder.sh [BUILD_FOLDER]   (default: build)
# The programs run side by side (VLW_JOBS at a time, default one per core),
# each with the environment ctest gives its cases; the cases ctest runs alone
# run afterwards, one program at a time.
set -euo pipefail
if [ $# -gt 0 ]; then build=$(realpath "$1"); fi
cd "$(dirname "$0")/.."
build=${build:-$PWD/build}
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
if ! ctest --test-dir "$build" --show-only=json-v1 >"$listing"; then
  echo "check_tests_from_other_folder: ctest cannot list the tests of $build" >&2
  exit 1
fi
python3 - "$listing" "${VLW_JOBS:-$(nproc)}" "$build" <<'EOF'
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

listing, jobs = sys.argv[1], int(sys.argv[2])
FILTER = "--gtest_filter="
TIME_LIMIT = 1500  # seconds for one run of a program, as ctest's default


class Program:
    def __init__(self, path):
        self.path = path
        self.arguments = []
        self.environment = {}
        self.alone = []  # the filters of the cases ctest runs alone


programs = {}
for test in json.load(open(listing))["tests"]:
    command = test.get("command") or []
    filters = [a for a in command[1:] if a.startswith(FILTER)]
    if not filters:
        continue  # a script: its paths are its arguments
    program = programs.setdefault(command[0], Program(command[0]))
    for argument in command[1:]:
        if not argument.startswith(FILTER) and argument not in program.arguments:
            program.arguments.append(argument)
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    for setting in properties.get("ENVIRONMENT", []):
        name, _, value = setting.partition("=")
        program.environment[name] = value
    if properties.get("RUN_SERIAL"):
        program.alone.append(filters[0][len(FILTER):])

if not programs:
    sys.exit(f"check_tests_from_other_folder: ctest knows no test program in {sys.argv[3]}")

scratch = tempfile.mkdtemp(prefix="vlw-elsewhere-")


def run(program, arguments, what):
    folder = tempfile.mkdtemp(dir=scratch)
    environment = dict(os.environ)
    environment.setdefault("QT_QPA_PLATFORM", "offscreen")
    environment.update(program.environment)
    start = time.monotonic()
    try:
        done = subprocess.run([program.path, *program.arguments, *arguments], cwd=folder, env=environment,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=TIME_LIMIT)
        output, failed = done.stdout.decode(errors="replace"), done.returncode != 0
        if failed:
            output += f"\nexit status {done.returncode}"
    except subprocess.TimeoutExpired as expired:
        output = (expired.stdout or b"").decode(errors="replace") + f"\nstill running after {TIME_LIMIT} s"
        failed = True
    left = sorted(os.listdir(folder))
    if left:
        failed = True
        output += "\nleft in the current folder: " + " ".join(left)
    seconds = time.monotonic() - start
    name = os.path.relpath(program.path, sys.argv[3])
    if failed:
        tail = "\n".join(output.splitlines()[-60:])
        return False, f"FAILED {name} {what} ({seconds:.0f} s)\n{tail}\n"
    return True, f"ok     {name} {what} ({seconds:.0f} s)"


results = []
try:
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = []
        for program in programs.values():
            arguments = [FILTER + "-" + ":".join(program.alone)] if program.alone else []
            runs.append(pool.submit(run, program, arguments, "(all cases)" if not program.alone else
                                    "(all but the cases run alone)"))
        for future in concurrent.futures.as_completed(runs):
            results.append(future.result())
            print(results[-1][1], flush=True)
    for program in programs.values():
        if program.alone:
            results.append(run(program, [FILTER + ":".join(program.alone)], "(the cases run alone)"))
            print(results[-1][1], flush=True)
finally:
    shutil.rmtree(scratch, ignore_errors=True)

failures = sum(1 for ok, _ in results if not ok)
print(f"check_tests_from_other_folder: {len(programs)} programs started from another folder; "
      f"of {len(results)} runs {len(results) - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
EOF
