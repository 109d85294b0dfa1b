#!/usr/bin/env python3
"""Writes a macro-heavy C file for the front-end benchmark.

The file uses only what both the board dialect's preprocessor and a standard
one accept: object-like and function-like macros, macros invoked inside the
bodies and arguments of others, #if/#elif/#else/#endif on constant
expressions and #ifdef/#ifndef blocks. The same seed gives the same file.
"""
import argparse
import random

# No line may expand beyond this many characters (a preprocessor buffer holds
# less than 64 KB; real programs stay far below).
EXPANSION_LIMIT = 3000


class Generator:
    def __init__(self, seed, body_calls):
        self.random = random.Random(seed)
        self.body_calls = body_calls
        self.lines = []
        self.constants = {}  # object-like macro name -> expanded size
        self.functions = {}  # function-like macro name -> (fixed size, uses of each parameter)
        self.counter = 0

    def emit(self, line):
        self.lines.append(line)

    def unique(self, stem):
        self.counter += 1
        return "%s_%d" % (stem, self.counter)

    def some_constant(self):
        return self.random.choice(list(self.constants))

    def define_constant(self):
        name = self.unique("K")
        if self.constants and self.random.random() < 0.4:
            left, right = self.some_constant(), self.some_constant()
            factor = self.random.randint(2, 9)
            text = "(%s * %d + %s)" % (left, factor, right)
            size = len(text) - len(left) - len(right) + self.constants[left] + self.constants[right]
        else:
            text = str(self.random.randint(1, 999))
            size = len(text)
        if size > 60:
            text = str(self.random.randint(1, 999))
            size = len(text)
        self.emit("#define %s %s" % (name, text))
        self.constants[name] = size

    def define_function(self):
        name = self.unique("F")
        count = self.random.randint(1, 3)
        parameters = ["p%d" % i for i in range(count)]
        uses = [1] * count
        constant = self.some_constant()
        terms = ["(%s)" % p for p in parameters] + [constant]
        fixed = 2 * count + self.constants[constant]
        if self.functions and self.random.random() < self.body_calls:
            inner = self.random.choice(list(self.functions))
            inner_fixed, inner_uses = self.functions[inner]
            arguments = [self.random.randrange(count) for _ in inner_uses]
            for chosen, times in zip(arguments, inner_uses):
                uses[chosen] += times
            terms.append("%s(%s)" % (inner, ", ".join(parameters[i] for i in arguments)))
            fixed += inner_fixed
        self.random.shuffle(terms)
        operators = [self.random.choice("+-*^|&") for _ in terms[1:]]
        body = terms[0] + "".join(" %s %s" % (op, t) for op, t in zip(operators, terms[1:]))
        fixed += 2 + 3 * len(operators)
        self.emit("#define %s(%s) (%s)" % (name, ", ".join(parameters), body))
        self.functions[name] = (fixed, uses)

    def expression(self, depth=0):
        """An expression and its expanded size."""
        if depth > 2 or self.random.random() < 0.3:
            if self.random.random() < 0.7:
                name = self.some_constant()
                return name, self.constants[name]
            number = str(self.random.randint(0, 99))
            return number, len(number)
        name = self.random.choice(list(self.functions))
        fixed, uses = self.functions[name]
        arguments = [self.expression(depth + 1) for _ in uses]
        size = fixed + sum(times * argument_size for times, (_, argument_size) in zip(uses, arguments))
        return "%s(%s)" % (name, ", ".join(text for text, _ in arguments)), size

    def code_line(self):
        while True:
            text, size = self.expression()
            if size <= EXPANSION_LIMIT:
                return "int %s = %s;" % (self.unique("v"), text)

    def conditional_block(self):
        if self.random.random() < 0.5:
            flag = self.unique("FEATURE")
            if self.random.random() < 0.5:
                self.emit("#define %s" % flag)
            self.emit("#ifdef %s" % flag)
            self.emit(self.code_line())
            self.emit("#else")
            self.emit(self.code_line())
            self.emit("#endif")
            return
        self.emit("#if %s > %d" % (self.some_constant(), self.random.randint(0, 999)))
        self.emit(self.code_line())
        self.emit("#elif %s %% 2 == 0" % self.some_constant())
        self.emit(self.code_line())
        self.emit("#else")
        self.emit("#ifndef %s" % self.unique("UNSET"))
        self.emit(self.code_line())
        self.emit("#endif")
        self.emit("#endif")

    def generate(self, line_count):
        self.emit("/* Generated: front-end benchmark input. */")
        for _ in range(20):
            self.define_constant()
        for _ in range(10):
            self.define_function()
        # Whole blocks while there is room for the largest, then plain lines.
        while len(self.lines) < line_count - 9:
            roll = self.random.random()
            if roll < 0.08:
                self.define_constant()
            elif roll < 0.14:
                self.define_function()
            elif roll < 0.24:
                self.conditional_block()
            else:
                self.emit(self.code_line())
        while len(self.lines) < line_count:
            self.emit(self.code_line())
        return self.lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    # How often a function-like macro's body invokes another function-like
    # macro (nesting through arguments and object-like bodies is always there).
    parser.add_argument("--body-calls", type=float, default=0.5, metavar="PROBABILITY")
    arguments = parser.parse_args()
    lines = Generator(arguments.seed, arguments.body_calls).generate(arguments.lines)
    with open(arguments.output, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
