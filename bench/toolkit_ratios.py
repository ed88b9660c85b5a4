#!/usr/bin/env python3
"""The Qt 6 / Qt 5 ratios of one benchmark's figures.

    toolkit_ratios.py QT5_OUTPUT QT6_OUTPUT

Takes what the same benchmark printed from the Qt 5 build and from the Qt 6
build, and pairs the lines that read the same but for their numbers (a row of
a table, a figure with its label). For each pair it prints the line with every
number that differs replaced by Qt 6's value over Qt 5's, as x1.07; numbers
that are the same on both (sizes, counts) stay as they are; a line without
numbers (a heading) found in both is printed as it is. Lines found in one
output only are left out. The benchmarks can change their tables freely: all
that is asked of them is that the two builds print the same lines.
"""
import re
import sys

NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def shape(line):
    return " ".join(NUMBER.sub("#", line).split())


def ratio_line(qt5, qt6):
    numbers5 = NUMBER.findall(qt5)
    numbers6 = iter(NUMBER.findall(qt6))
    pieces = iter(numbers5)

    def replace(match):
        five, six = float(next(pieces)), float(next(numbers6))
        if five == six:
            return match.group(0)
        if five == 0:
            return "x-"
        return "x%.2f" % (six / five)

    return NUMBER.sub(replace, qt6.rstrip())


def main():
    with open(sys.argv[1]) as five, open(sys.argv[2]) as six:
        lines5, lines6 = five.read().splitlines(), six.read().splitlines()
    # Each line of Qt 6's with the next unpaired Qt 5 line of its shape.
    unpaired = {}
    for line in lines5:
        unpaired.setdefault(shape(line), []).append(line)
    for line in lines6:
        same = unpaired.get(shape(line))
        if same:
            print(ratio_line(same.pop(0), line))


if __name__ == "__main__":
    main()
