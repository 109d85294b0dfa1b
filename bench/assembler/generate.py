#!/usr/bin/env python3
"""Writes files of mixed Z180 assembly for the assembler benchmark.

Only forms that both our assembler and binutils accept: no "$", no octal or
binary numbers, no immediate that begins with "(". Labels stand every few
lines; jumps and calls go to labels before and after, relative jumps only to
the label just above (always in reach). Each file fits the root region below
0xE000. The same seed gives the same files.
"""
import argparse
import random

REG8 = ["b", "c", "d", "e", "h", "l", "a"]
PAIRS = ["bc", "de", "hl", "sp"]
CONDITIONS = ["nz", "z", "nc", "c", "po", "pe", "p", "m"]
ARITH = ["add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "]
ROTATE = ["rlc", "rrc", "rl", "rr", "sla", "sra", "srl"]
FIXED = ["nop", "exx", "daa", "cpl", "scf", "ccf", "rla", "rra", "rlca", "rrca", "ldir", "lddr", "neg",
         "reti", "otim", "slp", "cpir", "ei", "di"]


class Generator:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.label = 0

    def index(self):
        return "(%s%+d)" % (self.r.choice(["ix", "iy"]), self.r.randint(-128, 127))

    def byte(self):
        return str(self.r.randint(0, 255)) if self.r.random() < 0.5 else "0x%02X" % self.r.randint(0, 255)

    def word(self, labels):
        if labels and self.r.random() < 0.5:
            return self.r.choice(labels)
        return "0x%04X" % self.r.randint(0, 0xFFFF)

    def instruction(self, labels, near):
        r = self.r
        kind = r.randint(0, 15)
        if kind == 0:
            return "ld %s,%s" % (r.choice(REG8), r.choice(REG8))
        if kind == 1:
            return "ld %s,%s" % (r.choice(REG8), self.byte())
        if kind == 2:
            return "ld %s,%s" % (r.choice(PAIRS + ["ix", "iy"]), self.word(labels))
        if kind == 3:
            return r.choice(["ld %s,%s" % (r.choice(REG8), self.index()), "ld %s,%s" % (self.index(), r.choice(REG8))])
        if kind == 4:
            return r.choice(ARITH) + r.choice(REG8 + ["(hl)", self.index(), self.byte()])
        if kind == 5:
            return "%s %s" % (r.choice(ROTATE), r.choice(REG8 + ["(hl)", self.index()]))
        if kind == 6:
            return "%s %d,%s" % (r.choice(["bit", "set", "res"]), r.randint(0, 7), r.choice(REG8 + ["(hl)", self.index()]))
        if kind == 7:
            return "%s %s" % (r.choice(["inc", "dec"]), r.choice(REG8 + PAIRS + ["ix", "iy", "(hl)", self.index()]))
        if kind == 8:
            return "%s %s" % (r.choice(["push", "pop"]), r.choice(["bc", "de", "hl", "af", "ix", "iy"]))
        if kind == 9:
            return r.choice(["jp %s" % self.word(labels), "jp %s,%s" % (r.choice(CONDITIONS), self.word(labels)),
                             "call %s" % self.word(labels), "call %s,%s" % (r.choice(CONDITIONS), self.word(labels))])
        if kind == 10 and near:
            return r.choice(["jr %s" % near, "jr %s,%s" % (r.choice(CONDITIONS[:4]), near), "djnz %s" % near])
        if kind == 11:
            return r.choice(["ld a,(0x%04X)" % r.randint(0, 0xFFFF), "ld (0x%04X),hl" % r.randint(0, 0xFFFF),
                             "ld %s,(%s)" % (r.choice(PAIRS), self.word(labels)), "ld (%s),a" % self.word(labels)])
        if kind == 12:
            return r.choice(["in0 %s,(0x%02X)" % (r.choice(REG8), r.randint(0, 0x3F)),
                             "out0 (0x%02X),%s" % (r.randint(0, 0x3F), r.choice(REG8)),
                             "in %s,(c)" % r.choice(REG8), "out (c),%s" % r.choice(REG8), "mlt %s" % r.choice(PAIRS),
                             "tst %s" % r.choice(REG8)])
        if kind == 13:
            return "%s hl,%s" % (r.choice(["add", "adc", "sbc"]), r.choice(PAIRS))
        if kind == 14:
            return r.choice(["db %s,%s" % (self.byte(), self.byte()), "dw %s" % self.word(labels), "rst 0x%02X" % (8 * r.randint(0, 7))])
        return r.choice(FIXED)

    def file(self, lines):
        # Labels of the whole file are known up front, so jumps reach forward too.
        names = ["L%d" % (self.label + i) for i in range(lines // 12 + 1)]
        self.label += len(names)
        out = []
        near = None
        for i in range(lines):
            if i % 12 == 0:
                near = names[i // 12]
                out.append("%s: %s" % (near, self.instruction(names, None)))
            else:
                out.append("        " + self.instruction(names, near))
        return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--lines", type=int, default=100000)
    parser.add_argument("--per-file", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=180)
    args = parser.parse_args()
    generator = Generator(args.seed)
    remaining, index = args.lines, 0
    while remaining > 0:
        count = min(remaining, args.per_file)
        with open("%s/part%02d.asm" % (args.folder, index), "w") as f:
            f.write("\n".join(generator.file(count)) + "\n")
        remaining -= count
        index += 1


if __name__ == "__main__":
    main()
