#!/usr/bin/env python3
"""Writes a board-dialect C program of a given size for the compile benchmark.

The program is what a user's grows into: global structures and arrays, then
functions of 25 lines each with loops, a switch, structure members, array
indexing and calls of earlier functions, and a main that calls some of
them. Locals go through the IX frame (`#useix`); no automatic variable is
initialised in its declaration. With --gcc the board-only directives become
comments, so that `gcc -O0 -c` compiles the same text. The same seed gives
the same file.
"""
import argparse
import random

FUNCTION_LINES = 25
HEADER_DIRECTIVES = ["#useix", "#memmap xmem"]


def header(gcc):
    lines = ["/* Generated for the compile benchmark. */"]
    for directive in HEADER_DIRECTIVES:
        lines.append("// " + directive if gcc else directive)
    lines += [
        "struct point { int x; int y; char tag[4]; };",
        "struct span { struct point from; struct point to; long area; };",
        "int table[32];",
        "char flags[64];",
        "struct point points[8];",
        "struct span spans[4];",
        "long total;",
        "",
    ]
    return lines


def function(index, rng):
    """One function of exactly FUNCTION_LINES lines."""
    callee = "f%d(s, y)" % rng.randrange(index) if index > 0 else "s + y"
    mask = rng.choice([3, 7])
    bound = rng.randint(4, 31)
    lines = [
        "int f%d(int x, int y)" % index,
        "{",
        "    int i;",
        "    int s;",
        "    struct point p;",
        "    s = %d;" % rng.randint(0, 99),
        "    for (i = 0; i < %d; i++) {" % bound,
        "        s = s + table[i] * x;",
        "        if (s > %d) s = s - y;" % rng.randint(100, 9999),
        "    }",
        "    switch (x & %d) {" % mask,
        "    case 0: s = s + %d; break;" % rng.randint(1, 9),
        "    case 1: s = s + %s; break;" % callee,
        "    case 2: p.x = s; p.y = y; s = p.x + p.y; break;",
        "    case 3: points[i & 7].tag[1] = s; break;",
        "    default: s = s - flags[x & 63]; break;",
        "    }",
        "    while (y > 0) {",
        "        y = y - 1;",
        "        s = s ^ (y << %d);" % rng.randint(1, 5),
        "    }",
        "    spans[s & 3].from.x = s;",
        "    total = total + s;",
        "    return s + points[x & 7].y;",
        "}",
    ]
    assert len(lines) == FUNCTION_LINES
    return lines


def main_function(count, rng):
    lines = ["int main()", "{", "    int r;", "    r = 0;"]
    for index in sorted(rng.sample(range(count), min(count, 20))):
        lines.append("    r = r + f%d(%d, %d);" % (index, rng.randint(0, 9), rng.randint(0, 9)))
    lines += ["    return r;", "}"]
    return lines


def generate(total_lines, gcc, seed):
    rng = random.Random(seed)
    lines = header(gcc)
    fixed = len(lines) + 26  # the main function with its calls
    count = max(1, (total_lines - fixed) // (FUNCTION_LINES + 1))
    for index in range(count):
        lines += function(index, rng)
        lines.append("")
    lines += main_function(count, rng)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--gcc", action="store_true", help="board directives as comments")
    parser.add_argument("--seed", type=int, default=71)
    arguments = parser.parse_args()
    with open(arguments.output, "w") as out:
        out.write("\n".join(generate(arguments.lines, arguments.gcc, arguments.seed)) + "\n")


if __name__ == "__main__":
    main()
