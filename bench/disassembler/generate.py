#!/usr/bin/env python3
"""Writes the disassembler benchmark's two inputs of 1 MiB each:

    generate.py code IMAGE... OUT   the images' bytes without their long runs of
                                    one fill byte (the gaps between regions),
                                    repeated until OUT holds 1 MiB
    generate.py random OUT          1 MiB of random bytes (the same seed always)
"""
import itertools
import random
import sys

SIZE = 1 << 20
LONGEST_FILL = 255


def code_bytes(paths):
    code = bytearray()
    for path in paths:
        with open(path, "rb") as f:
            image = f.read()
        for byte, run in itertools.groupby(image):
            run = bytes(run)
            if len(run) <= LONGEST_FILL or byte not in (0x00, 0xFF):
                code += run
    return bytes(code)


def main():
    kind, out = sys.argv[1], sys.argv[-1]
    if kind == "code":
        code = code_bytes(sys.argv[2:-1])
        if not code:
            sys.exit("generate.py: the images hold no code")
        data = (code * (SIZE // len(code) + 1))[:SIZE]
    else:
        data = random.Random(98).randbytes(SIZE)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
